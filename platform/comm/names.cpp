/*
 * Turns a serial port name into the device path to open and, after a failed open, into words for a
 * report. Resolve serves both public calls: it strips a leading \\.\, passes an absolute path
 * through unchanged, and maps COMn through the registry, else to /dev/ttyS{n-1}. PortOpenFailure
 * resolves the name again to learn whether the registry mapped the port.
 */
#include "platform/comm/names.h"

#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/com/registry.h"
#include "platform/comm/comm.h"

namespace comm {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// n of "COMn", 0 when the name is not of that shape.
unsigned ComNumber(std::string_view s) {
  // Four to six characters allow one to three digits, COM1 to COM999; a leading 0 is refused, so
  // "COM01" and "COM0" give 0, while "com12" gives 12.
  if (s.size() < 4 || s.size() > 6 || !EqualsNoCase(s.substr(0, 3), "com") || s[3] == '0') return 0;
  unsigned n = 0;
  for (char c : s.substr(3)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

// The device path of a port name, and whether the registry maps it.
DWORD Resolve(const char* name, std::string& path, bool& mapped) {
  mapped = false;
  if (!name || !*name) return ERROR_INVALID_NAME;
  std::string_view s(name);
  if (s.substr(0, 4) == "\\\\.\\") s.remove_prefix(4);
  if (s.empty()) return ERROR_INVALID_NAME;
  if (s.front() == '/') {
    path = s;
    return 0;
  }
  unsigned n = ComNumber(s);
  if (n == 0) return static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
  const std::string com = "COM" + std::to_string(n);
  // Each value's name is a device path and its data the port; the first value whose data matches
  // wins, and one with an empty name is passed over.
  for (const auto& [device, port] : registry::Values(kSerialCommKey)) {
    if (EqualsNoCase(port, com) && !device.empty()) {
      path = device;
      mapped = true;
      return 0;
    }
  }
  path = "/dev/ttyS" + std::to_string(n - 1);
  return 0;
}

}  // namespace

DWORD ResolvePortName(const char* name, std::string& path) {
  bool mapped = false;
  return Resolve(name, path, mapped);
}

std::string PortOpenFailure(const char* name, DWORD error) {
  std::string path;
  bool mapped = false;
  if (Resolve(name, path, mapped) != 0) return "no such port here (only COMn and device paths lead to one)";
  std::string_view s(name);  // not empty: Resolve accepted it
  if (s.substr(0, 4) == "\\\\.\\") s.remove_prefix(4);
  const std::string port(s);
  // Only a missing file is told apart by how the name resolved; every other error shares one
  // message that names the path.
  if (error == static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) {
    if (s.front() == '/') return "no device " + path;
    if (!mapped)
      return "not mapped (no value with the data \"" + port + "\" under " + kSerialCommKey + ", and no device " +
             path + ")";
    return "mapped to " + path + ", which does not exist";
  }
  std::string why;
  switch (error) {
    case static_cast<DWORD>(ERROR_ACCESS_DENIED): why = "in use or not permitted"; break;
    case ERROR_INVALID_NAME: why = "not a terminal"; break;
    case ERROR_DEVICE_NOT_CONNECTED: why = "the device does not answer"; break;
    default: why = "system error " + std::to_string(error); break;
  }
  return "cannot be opened (" + path + ": " + why + ")";
}

std::string DeviceKey(const std::string& path) {
  char buf[PATH_MAX];
  // realpath follows symbolic links, so two names of one device share a key; when it fails, the
  // path is kept as given.
  if (realpath(path.c_str(), buf)) return buf;
  return path;
}

}  // namespace comm
