// Which folder the emulator runs in. Started with a folder, it runs there; else in the working
// directory. An installed ravo (the files it lays out beside it in <prefix>/share/ravo) started
// where no rom.bin lies runs in the user's data folder instead, laid out on first start from the
// installed files without overwriting any file already there.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// The files a window warns about when the run folder lacks them, in the order it would.
std::vector<std::string> MissingRunFiles(const std::string& folder);

// What the start-up box says when the run folder (folder, as a full path) lacks the files
// missing: the first sentence is the window's own warning for the first of them, then where
// they are missing, then the way forward: with installedDir (ravo is installed) the question
// whether to lay the folder out from there, else the command that lays out a run folder.
std::string MissingFilesText(const std::vector<std::string>& missing, const std::string& folder,
                             const std::string& installedDir);

// Where an installed ravo puts screenshots: <pictures>/ravo, pictures being what
// `xdg-user-dir PICTURES` printed (its line end dropped) when that is a folder other than the
// home folder itself, else $HOME/Pictures. Empty when neither gives a folder.
std::string PicturesFolder(const std::string& xdgPictures, const char* home);

} // namespace ravo
