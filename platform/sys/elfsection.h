// Reading a named section of an ELF file without loading it (the version
// record of a module).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/com/types.h"

namespace sys {

// The contents of the section `section` of the ELF file at `path`; nullopt when
// the file cannot be read, is not a 64-bit little-endian ELF file, is damaged
// (offsets outside the file) or has no such section. Sections above 1 MiB are
// refused.
COM_API std::optional<std::vector<char>> ReadElfSection(const std::string& path, const std::string& section);

}  // namespace sys
