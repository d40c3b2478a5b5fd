#include "platform/sys/sysdir.h"

#include <cstring>
#include <string>

#include "platform/com/modulefile.h"

// Copies com::SystemDirectory into the caller's buffer; a 10-character directory needs size 11,
// and any smaller size returns 11 without copying.
extern "C" UINT GetSystemDirectoryA(char* buffer, UINT size) {
  const std::string dir = com::SystemDirectory();
  if (dir.empty()) return 0;
  if (!buffer || size <= dir.size()) return static_cast<UINT>(dir.size() + 1);
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return static_cast<UINT>(dir.size());
}
