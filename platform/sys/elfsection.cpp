/*
 * Reads one named section of a 64-bit little-endian ELF file with positioned reads, without
 * loading it. Every read goes through readAt, which checks the range against the file's size
 * first. The header, the section header table and the section-name string table are read in that
 * order, and the first section whose name matches is returned.
 */
#include "platform/sys/elfsection.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/com/regularfile.h"

namespace sys {

std::optional<std::vector<char>> ReadElfSection(const std::string& path, const std::string& section) {
  // Caps both the name table and the result at 1 MiB, so a damaged size field cannot cause a huge
  // allocation.
  constexpr std::uint64_t kMaxSection = 1u << 20;
  // Only a regular file is read, and its open never waits (a FIFO may have
  // taken the module's name since it was found).
  const com::RegularFile file = com::RegularFile::OpenForReading(path);
  struct stat st {};
  if (!file.IsOpen() || ::fstat(file.Descriptor(), &st) != 0) return std::nullopt;
  const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
  auto readAt = [&](std::uint64_t offset, void* out, std::uint64_t size) {
    // Checked as offset, then remaining room, so offset + size is never computed and cannot wrap.
    if (offset > fileSize || size > fileSize - offset) return false;
    auto* to = static_cast<char*>(out);
    while (size > 0) {
      const ssize_t n = ::pread(file.Descriptor(), to, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      // A zero-byte read means the file ended early, for example because it shrank after fstat.
      if (n <= 0) return false;
      to += n;
      offset += static_cast<std::uint64_t>(n);
      size -= static_cast<std::uint64_t>(n);
    }
    return true;
  };

  Elf64_Ehdr eh{};
  if (!readAt(0, &eh, sizeof(eh))) return std::nullopt;
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB)
    return std::nullopt;
  // An entry size equal to Elf64_Shdr lets the table be read straight into the vector, and the
  // name table's index must fall inside it.
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 || eh.e_shstrndx == SHN_UNDEF ||
      eh.e_shstrndx >= eh.e_shnum)
    return std::nullopt;
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  if (!readAt(eh.e_shoff, sections.data(), sizeof(Elf64_Shdr) * sections.size())) return std::nullopt;

  const Elf64_Shdr& names = sections[eh.e_shstrndx];
  if (names.sh_type == SHT_NOBITS || names.sh_size > kMaxSection) return std::nullopt;
  std::vector<char> nameTable(names.sh_size);
  if (!readAt(names.sh_offset, nameTable.data(), nameTable.size())) return std::nullopt;

  for (const Elf64_Shdr& s : sections) {
    if (s.sh_name >= nameTable.size()) continue;
    const char* n = nameTable.data() + s.sh_name;
    const std::size_t room = nameTable.size() - s.sh_name;
    // A name with no NUL before the table ends is skipped.
    if (strnlen(n, room) == room || section != n) continue;
    if (s.sh_type == SHT_NOBITS || s.sh_size > kMaxSection) return std::nullopt;
    std::vector<char> data(s.sh_size);
    if (!readAt(s.sh_offset, data.data(), data.size())) return std::nullopt;
    return data;
  }
  return std::nullopt;
}

}  // namespace sys
