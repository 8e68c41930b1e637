/*
 * Decides which folder the emulator runs in and explains missing files. ChooseRunFolder takes an
 * explicit folder if one is given. Otherwise it returns empty when no installed data exists or
 * rom.bin is already in the work folder. Failing both, it returns a per-user folder that
 * LayOutUserFolder fills from the installed data without overwriting anything. MissingRunFiles and
 * MissingFilesText check and describe the required files, and PicturesFolder picks where pictures
 * go.
 */
#include "frontend/RunFolder.h"

#include <filesystem>

#include "frontend/Face.h"
#include <system_error>

namespace ravo {

namespace fs = std::filesystem;

std::string InstalledDataDir(const std::string& exeDir) {
    if (exeDir.empty()) return {};
    const fs::path data = fs::path(exeDir) / ".." / "share" / "ravo";
    std::error_code ec;
    // Data counts as installed only when its rom.bin is a regular file; the error_code forms keep
    // the filesystem calls from throwing.
    if (!fs::is_regular_file(data / "rom.bin", ec)) return {};
    return fs::weakly_canonical(data, ec).string();
}

std::string UserRunFolder(const char* xdgDataHome, const char* home) {
    // A relative XDG_DATA_HOME is ignored and HOME is used instead.
    if (xdgDataHome && xdgDataHome[0] == '/') return (fs::path(xdgDataHome) / "ravo").string();
    if (home && home[0]) return (fs::path(home) / ".local" / "share" / "ravo").string();
    return {};
}

bool LayOutUserFolder(const std::string& from, const std::string& to, std::string& error) {
    std::error_code ec;
    fs::create_directories(to, ec);
    // The is_directory check also rejects a path that already exists but is not a folder.
    if (ec || !fs::is_directory(to)) {
        error = "cannot create the folder " + to + (ec ? ": " + ec.message() : "");
        return false;
    }
    // If from cannot be opened, the loop is empty and ec stays set, and the check after the loop
    // reports it.
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const fs::path target = fs::path(to) / entry.path().filename();
        // symlink_status makes even a dangling link count as present, so it is kept.
        if (fs::exists(fs::symlink_status(target, ec))) continue; // never overwritten
        // Copied beside its place and renamed in, so that a broken copy never stands there.
        const fs::path part = target.string() + ".part";
        // overwrite_existing replaces any .part file already in the folder.
        fs::copy_file(entry.path(), part, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(part, target, ec);
        if (ec) {
            error = "cannot copy " + entry.path().string() + " to " + to + ": " + ec.message();
            // Removing the part file reuses ec, but the message has already been built, so a
            // failed removal does not change what is reported.
            fs::remove(part, ec);
            return false;
        }
    }
    if (ec) {
        error = "cannot read the folder " + from + ": " + ec.message();
        return false;
    }
    return true;
}

std::optional<std::string> ChooseRunFolder(const std::string& folderArg, const std::string& workDir,
                                           const std::string& exeDir, const char* xdgDataHome,
                                           const char* home, std::string& error) {
    std::error_code ec;
    if (!folderArg.empty()) {
        if (!fs::is_directory(folderArg, ec)) {
            error = "no such folder: " + folderArg;
            return std::nullopt;
        }
        return folderArg;
    }
    const std::string installed = InstalledDataDir(exeDir);
    // An empty result means that no separate folder is used; MissingRunFiles reads an empty folder
    // as the current one.
    if (installed.empty() || fs::exists(fs::path(workDir) / "rom.bin", ec)) return std::string();
    const std::string user = UserRunFolder(xdgDataHome, home);
    if (user.empty()) {
        error = "neither XDG_DATA_HOME nor HOME tells where the user's files go";
        return std::nullopt;
    }
    if (!LayOutUserFolder(installed, user, error)) return std::nullopt;
    return user;
}

std::vector<std::string> MissingRunFiles(const std::string& folder) {
    std::vector<std::string> missing;
    const fs::path at = folder.empty() ? fs::path(".") : fs::path(folder);
    // These four files must be regular files in the folder; each one absent is listed in this
    // order.
    for (const char* name : {"rom.bin", KeysFileName, OverlayFileName, FaceFileName}) {
        std::error_code ec;
        if (!fs::is_regular_file(at / name, ec)) missing.emplace_back(name);
    }
    return missing;
}

std::string MissingFilesText(const std::vector<std::string>& missing, const std::string& folder,
                             const std::string& installedDir) {
    if (missing.empty()) return {};
    std::string text = "Failed to load the file " + missing[0] + ". It is not in the folder " +
                       folder + ".";
    if (missing.size() > 1) {
        text += " Missing too:";
        for (std::size_t i = 1; i < missing.size(); ++i)
            text += (i > 1 ? ", " : " ") + missing[i];
        text += ".";
    }
    if (!installedDir.empty())
        return text + "\n\nRavo is installed: the folder can be laid out from its files in " +
               installedDir + " (files already in the folder are kept). Lay it out now?";
    return text + "\n\nThe command bash scripts/run.sh, run in Ravo's source folder (see its "
                  "README.md), builds these files and lays out a run folder with all of them. "
                  "Or start ravo with a folder that holds them: ravo FOLDER.";
}

std::string PicturesFolder(const std::string& xdgPictures, const char* home) {
    std::string pictures = xdgPictures;
    // Trailing line endings are stripped before the path is judged.
    while (!pictures.empty() && (pictures.back() == '\n' || pictures.back() == '\r'))
        pictures.pop_back();
    const std::string homeDir = home ? home : "";
    const auto same = [](const std::string& a, const std::string& b) {
        // A trailing slash is added before normalising, so "/home/u" and "/home/u/" compare equal.
        return fs::path(a + "/").lexically_normal() == fs::path(b + "/").lexically_normal();
    };
    // A pictures folder equal to home is not used; for example "/home/u\n" with HOME "/home/u"
    // gives "/home/u/Pictures/ravo".
    if (!pictures.empty() && pictures[0] == '/' && !(homeDir.size() && same(pictures, homeDir)))
        return (fs::path(pictures) / "ravo").string();
    if (!homeDir.empty() && homeDir[0] == '/')
        return (fs::path(homeDir) / "Pictures" / "ravo").string();
    // Without an absolute pictures folder or an absolute HOME, the result is empty.
    return {};
}

} // namespace ravo
