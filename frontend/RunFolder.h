// Which folder the emulator runs in. Started with a folder, it runs there; else in the working
// directory. An installed ravo (the files it lays out beside it in <prefix>/share/ravo) started
// where no rom.bin lies runs in the user's data folder instead, laid out on first start from the
// installed files without overwriting any file already there.
#pragma once

#include <optional>
#include <string>

namespace ravo {

// <exeDir>/../share/ravo when it holds rom.bin (ravo is installed), else empty.
std::string InstalledDataDir(const std::string& exeDir);

// $XDG_DATA_HOME/ravo, or $HOME/.local/share/ravo when XDG_DATA_HOME is unset, empty or
// relative; empty when neither gives a folder.
std::string UserRunFolder(const char* xdgDataHome, const char* home);

// Creates to (with its parents) and copies into it each file of from that is not there yet.
// False with error set when a folder or file cannot be made.
bool LayOutUserFolder(const std::string& from, const std::string& to, std::string& error);

// The folder to run in: folderArg when given (it must be a folder); else workDir when it holds
// rom.bin or ravo is not installed; else the user's folder, laid out. Empty means the working
// directory itself. Nothing, with error set, when it cannot be had.
std::optional<std::string> ChooseRunFolder(const std::string& folderArg, const std::string& workDir,
                                           const std::string& exeDir, const char* xdgDataHome,
                                           const char* home, std::string& error);

} // namespace ravo
