// Port names: "COMn" and "\\.\COMn" to device paths.
#pragma once

#include <string>

#include "platform/com/types.h"

namespace comm {

// The registry key that maps device paths (value names) to "COMn" (data).
inline constexpr const char* kSerialCommKey = "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM";

// The device path of a port name. "COMn" (any case, with or without "\\.\") is
// looked up in the registry, else /dev/ttyS{n-1}; an absolute path stands as it
// is. ERROR_INVALID_NAME for an empty name, ERROR_FILE_NOT_FOUND for a name that
// designates no port.
DWORD ResolvePortName(const char* name, std::string& path);

// Why CreateFileA refused the port name NAME with ERROR, in words for a
// diagnostic report: the name designates no port, "COMn" is not mapped (no
// registry value, and no /dev/ttyS{n-1}), the device it is mapped to does not
// exist, or the device cannot be opened (in use, not permitted, not a
// terminal), naming the device path where there is one.
COM_API std::string PortOpenFailure(const char* name, DWORD error);

// The key of the device's per-port state: its canonical path.
std::string DeviceKey(const std::string& path);

}  // namespace comm
