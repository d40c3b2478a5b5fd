// Finding a module's file by the name the system's code gives it, and the
// system directory where system-wide files live. Every layer that names a
// module by its home-platform name (the type libraries, the version records)
// finds it here.
#pragma once

#include <optional>
#include <string>

#include "platform/com/types.h"

namespace com {

// The Linux file name of a module named as on the home platform: "Corvatin.ocx"
// and "Zelvani.dll" become "libcorvatin.so" and "libzelvani.so" (extension .dll,
// .ocx or .exe dropped, lower case, "lib" and ".so" added). Other names are kept.
COM_API std::string LinuxModuleName(const std::string& name);

// The path of a module file. A name with a '/' is a path and is used as given.
// A bare name is looked for under itself and under its Linux module name, in
// this order: a module already loaded in the process, the directory of the
// running program, the current directory, the system directory, then each
// directory of LD_LIBRARY_PATH. nullopt when no regular file is found.
COM_API std::optional<std::string> FindModuleFile(const std::string& name);

// The file NAME (itself or under its Linux module name) in the directory DIR;
// nullopt when neither is a regular file there.
COM_API std::optional<std::string> FindModuleFileIn(const std::string& dir, const std::string& name);

// The system directory: $PLATFORM_SYSTEM_DIR when set, else
// $XDG_DATA_HOME/platform/system (an absolute XDG_DATA_HOME only), else
// ~/.local/share/platform/system; never ending in '/' (but for the root).
// Empty when none can be named (no variable and no home directory).
COM_API std::string SystemDirectory();

}  // namespace com
