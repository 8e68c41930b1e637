#include "frontend/RunFolder.h"

#include <filesystem>
#include <system_error>

namespace ravo {

namespace fs = std::filesystem;

std::string InstalledDataDir(const std::string& exeDir) {
    if (exeDir.empty()) return {};
    const fs::path data = fs::path(exeDir) / ".." / "share" / "ravo";
    std::error_code ec;
    if (!fs::is_regular_file(data / "rom.bin", ec)) return {};
    return fs::weakly_canonical(data, ec).string();
}

std::string UserRunFolder(const char* xdgDataHome, const char* home) {
    if (xdgDataHome && xdgDataHome[0] == '/') return (fs::path(xdgDataHome) / "ravo").string();
    if (home && home[0]) return (fs::path(home) / ".local" / "share" / "ravo").string();
    return {};
}

bool LayOutUserFolder(const std::string& from, const std::string& to, std::string& error) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec || !fs::is_directory(to)) {
        error = "cannot create the folder " + to + (ec ? ": " + ec.message() : "");
        return false;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const fs::path target = fs::path(to) / entry.path().filename();
        if (fs::exists(fs::symlink_status(target, ec))) continue; // never overwritten
        // Copied beside its place and renamed in, so that a broken copy never stands there.
        const fs::path part = target.string() + ".part";
        fs::copy_file(entry.path(), part, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(part, target, ec);
        if (ec) {
            error = "cannot copy " + entry.path().string() + " to " + to + ": " + ec.message();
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
    if (installed.empty() || fs::exists(fs::path(workDir) / "rom.bin", ec)) return std::string();
    const std::string user = UserRunFolder(xdgDataHome, home);
    if (user.empty()) {
        error = "neither XDG_DATA_HOME nor HOME tells where the user's files go";
        return std::nullopt;
    }
    if (!LayOutUserFolder(installed, user, error)) return std::nullopt;
    return user;
}

} // namespace ravo
