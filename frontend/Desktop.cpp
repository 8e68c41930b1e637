/*
 * Turns desktop choices into file names and file moves: numbered state files, a guess at where a
 * dropped image belongs from its base name and size, a recent-folder list, and putting a new image
 * over an old one. PutImage reads the new bytes, moves the old file aside with MoveAside, writes
 * the new file, and moves the old file back if the write fails.
 */
#include "frontend/Desktop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontend/Comforts.h"
#include "machine/HostFile.h"
#include "machine/Smp.h"

namespace ravo {

std::string SlotStateFileName(int n) { return "ravo-" + std::to_string(n) + ".state"; }

namespace {

// Only ASCII A–Z change; all other bytes pass through unchanged.
std::string Lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

ImagePlace GuessImagePlace(const std::string& name, std::uint64_t size) {
    const std::size_t slash = name.rfind('/');
    const std::string base = Lowered(slash == std::string::npos ? name : name.substr(slash + 1));
    if (base.starts_with("rom")) return ImagePlace::Rom;
    if (base.starts_with("smp1") || base.starts_with("slot1")) return ImagePlace::Slot1;
    if (base.starts_with("smp0") || base.starts_with("slot0")) return ImagePlace::Slot0;
    // 0x7F00 is 32512 bytes, the ROM area size the header states.
    return size == 0x7F00 ? ImagePlace::Rom : ImagePlace::Slot0;
}

std::vector<std::string> RememberFolder(std::vector<std::string> list, const std::string& folder,
                                        std::size_t max) {
    // Every earlier copy of folder is dropped, so it appears exactly once, at the front.
    list.erase(std::remove(list.begin(), list.end(), folder), list.end());
    list.insert(list.begin(), folder);
    if (list.size() > max) list.resize(max);
    return list;
}

bool MoveAside(const std::string& path, const HostDateTime& t, std::string& moved,
               std::string& error) {
    moved.clear();
    if (!PathTaken(path)) return true;
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot counts as an extension only past the last slash and not as the first character of the
    // base name: "dir/.hidden" keeps its whole name as the stem, and "a.b/c" has no ending.
    const bool ending = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = ending ? path.substr(0, dot) : path;
    const std::string end = ending ? path.substr(dot) : "";
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    std::string to = stem + stamp + end;
    // With the stamped name taken, "-1", "-2", ... are tried before the ending until one is free.
    for (int n = 1; PathTaken(to); ++n) to = stem + stamp + "-" + std::to_string(n) + end;
    if (std::rename(path.c_str(), to.c_str()) != 0) {
        error = "cannot move " + path + " aside: " + std::strerror(errno);
        return false;
    }
    moved = to;
    return true;
}

bool PutImage(const std::string& from, std::size_t blankBytes, const std::string& target,
              const HostDateTime& t, std::string& moved, std::string& error) {
    moved.clear();
    std::vector<Byte> bytes(blankBytes, 0);
    if (!from.empty() && !ReadWholeFile(from, SmpMaxSize, bytes, error)) return false;
    // Reading comes first, so a failed read leaves the target untouched.
    if (!MoveAside(target, t, moved, error)) return false;
    if (ReplaceFile(target, bytes.data(), bytes.size(), error)) return true;
    // The old image goes back where it was.
    if (!moved.empty()) std::rename(moved.c_str(), target.c_str());
    // Cleared so the caller never reports a move that was undone.
    moved.clear();
    return false;
}

} // namespace ravo
