// Replacing a file as a whole, so that a reader sees either the old file or
// the new one, never part of either. The registry and the protocol editor
// write their files through here, under one set of rules:
//
// - The file is the one the path stands for with every link at its end
//   followed, also a link to a file that does not exist yet (that file is
//   then created and the link stays). It is resolved once; the temporary
//   file and the rename use that one name.
// - A read-only file (no write permission bit, or not writable by this user)
//   is refused, as is anything that is not a regular file.
// - The text goes to a new temporary file in the same folder, "<name>.tmp.
//   <pid>.<n>", which is written, synced and renamed over the file; then the
//   folder is synced, so that the rename itself survives a crash. The file
//   keeps its permissions.
// - Temporary files of the same file that writers killed on the way left
//   behind are removed. A writer holds a lock on its own temporary file from
//   its creation to its rename, so a temporary file nobody holds is stale.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace com {

class COM_API FileReplacement {
 public:
  enum class Failure {
    None,
    ReadOnly,    // the file may not be written
    NotRegular,  // a directory, FIFO, device or socket is under the name
    System,      // a system call failed; Error() tells why
  };

  // Resolves PATH to the file behind its links.
  explicit FileReplacement(const std::string& path);

  // The file that is replaced; "" when PATH cannot be resolved (a loop of
  // links, say), and Replace then fails.
  const std::string& Target() const { return target_; }

  // Replaces the file by TEXT. False with the reason (Why, Error, Detail);
  // the old file then stays as it was and no temporary file is left.
  bool Replace(std::string_view text);

  Failure Why() const { return failure_; }
  int Error() const { return error_; }
  // The reason as one line: what failed on which file.
  const std::string& Detail() const { return detail_; }

 private:
  bool Fail(Failure why, int error, std::string detail);
  void RemoveStaleTemporaries() const;

  std::string target_;
  Failure failure_ = Failure::None;
  int error_ = 0;
  std::string detail_;
};

}  // namespace com
