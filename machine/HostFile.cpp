#include "machine/HostFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravo {

namespace {

std::string SystemError(int err) { return std::strerror(err); }

// What stands at a path that is not a regular file, in words.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

std::string NotRegularReason(mode_t mode) {
    return std::string("it is ") + KindOf(mode) + ", not a regular file";
}

bool Fail(std::string& error, FileFault& fault, FileFault why, std::string text) {
    error = std::move(text);
    fault = why;
    return false;
}

// Writes all of it, resuming after short writes and interrupted calls.
bool WriteAll(int fd, const Byte* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

template <typename Buffer>
bool ReadWhole(const std::string& path, std::size_t cap, Buffer& bytes, std::string& error,
               FileFault* faultOut) {
    FileFault ignored;
    FileFault& fault = faultOut ? *faultOut : ignored;
    fault = FileFault::None;
    bytes.clear();
    const int fd = OpenRegularFile(path, O_RDONLY, error, fault);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Fail(error, fault, FileFault::Failed, SystemError(err));
    }
    const auto tooLarge = [&](std::uint64_t size) {
        return Fail(error, fault, FileFault::TooLarge,
                    "it is too large (" + std::to_string(size) + " bytes, at most " +
                        std::to_string(cap) + ")");
    };
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > cap) {
        ::close(fd);
        return tooLarge(size);
    }
    // Read to the end rather than to the size fstat gave: some files (the system's own) report
    // none, and one that grew since is still held to the cap.
    bytes.resize(static_cast<std::size_t>(size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > cap) break;
            bytes.resize(std::min(cap + 1, std::max<std::size_t>(got * 2, 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            bytes.clear();
            return Fail(error, fault, FileFault::Failed, SystemError(err));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > cap) {
        bytes.clear();
        return tooLarge(got);
    }
    bytes.resize(got);
    return true;
}

} // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int OpenRegularFile(const std::string& path, int flags, std::string& error, FileFault& fault) {
    fault = FileFault::None;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        Fail(error, fault, err == ENOENT ? FileFault::Missing : FileFault::Failed,
             SystemError(err));
        errno = err;
        return -1;
    }
    // Refused before the open: opening a device can have effects of its own, and a pipe would
    // wait for a writer.
    if (!S_ISREG(st.st_mode)) {
        Fail(error, fault, FileFault::NotRegular, NotRegularReason(st.st_mode));
        return -1;
    }
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        Fail(error, fault, err == ENOENT ? FileFault::Missing : FileFault::Failed,
             SystemError(err));
        errno = err; // the caller may tell a file it cannot write from one it cannot read
        return -1;
    }
    // The path may have been replaced between the two looks: the open file decides.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        ::close(fd);
        if (S_ISREG(st.st_mode))
            Fail(error, fault, FileFault::Failed, SystemError(err));
        else
            Fail(error, fault, FileFault::NotRegular, NotRegularReason(st.st_mode));
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

long ReadFilePrefix(const std::string& path, Byte* dest, std::size_t max, std::string& error) {
    FileFault fault;
    const int fd = OpenRegularFile(path, O_RDONLY, error, fault);
    if (fd < 0) return -1;
    std::size_t got = 0;
    while (got < max) {
        const ssize_t n = ::read(fd, dest + got, max - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = SystemError(errno);
            ::close(fd);
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return static_cast<long>(got);
}

bool ReadWholeFile(const std::string& path, std::size_t cap, std::vector<Byte>& bytes,
                   std::string& error, FileFault* fault) {
    return ReadWhole(path, cap, bytes, error, fault);
}

bool ReadWholeFile(const std::string& path, std::size_t cap, std::string& text, std::string& error,
                   FileFault* fault) {
    return ReadWhole(path, cap, text, error, fault);
}

std::string NotRegularMessage(const std::string& path) {
    return path + " exists and is not a regular file";
}

std::string CannotWriteText(const std::string& path, const std::string& error,
                            const std::string& lead) {
    if (error == NotRegularMessage(path)) return error;
    return lead + path + ": " + error;
}

namespace {

// Where a write to path lands: the file at the end of its symbolic links (which need not exist
// yet), so that replacing the file keeps the links. A path that is no link is its own target.
std::string LinkTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return path;
        target.resize(static_cast<std::size_t>(n));
        if (target.empty()) return path;
        if (target[0] != '/') {
            const std::size_t slash = path.find_last_of('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path = target;
    }
    return path; // a loop of links: the rename below reports it
}

// Temporary files are named ".NAME.XXXXXX" beside the file NAME, six letters or digits after the
// dot; a save holds a lock on its own until the rename, so one still locked is another save's.
constexpr std::size_t TempTagLength = 6;

bool IsTemporaryOf(const std::string& entry, const std::string& base) {
    const std::string prefix = "." + base + ".";
    if (entry.size() != prefix.size() + TempTagLength || !entry.starts_with(prefix)) return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Removes what a save killed before its rename left: our temporaries of base that no live save
// holds.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
    const int dirFd = ::open(dir.empty() ? "." : dir.c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (dirFd < 0) return;
    DIR* listing = ::fdopendir(dirFd);
    if (!listing) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryOf(name, base)) continue;
        const int fd =
            ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(listing);
}

// A fresh tag for a temporary name; the link or open that uses it fails on a name taken.
std::string TemporaryName(const std::string& dir, const std::string& base) {
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::uint64_t counter = 0;
    std::uint64_t seed = static_cast<std::uint64_t>(
                             std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         (static_cast<std::uint64_t>(::getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15u);
    std::string tag;
    for (std::size_t i = 0; i < TempTagLength; ++i) {
        tag += Letters[seed % (sizeof Letters - 1)];
        seed = seed / (sizeof Letters - 1) + (seed << 17) + 0x632BE59BD9B4E019u;
    }
    return dir + "." + base + "." + tag;
}

void SyncFolder(const std::string& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd); // some file systems refuse it for a folder; the rename stands all the same
    ::close(fd);
}

// Space for the whole file before a byte is written: a full disk fails here, with its reason,
// instead of half way. Returns 0 or the error number.
// A file system that cannot reserve at all (the page's in memory) is let through where the file
// is a new one beside the old: a full disk then fails the write, still on the new file.
int Reserve(int fd, std::size_t size, bool beside) {
    if (size == 0) return 0;
    int err;
    do err = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    while (err == EINTR);
    if (beside && (err == EOPNOTSUPP || err == ENOSYS)) return 0;
    return err;
}

// The whole content written into the existing file itself, for a folder that takes no new files.
// Nothing is written before the space is reserved, so a full disk leaves the old content whole.
bool OverwriteInPlace(const std::string& path, const Byte* data, std::size_t size,
                      std::string& error, FileFault& fault) {
    const int fd = OpenRegularFile(path, O_WRONLY, error, fault);
    if (fd < 0) return false;
    int err = Reserve(fd, size, false);
    if (err == 0 && !(WriteAll(fd, data, size) && ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                      ::fsync(fd) == 0))
        err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) return Fail(error, fault, FileFault::Failed, SystemError(err));
    return true;
}

struct Target {
    std::string path, dir, base;
    bool exists;
    struct stat st;
};

// One attempt at the new file beside the target: unnamed until it is whole when asked (and the
// file system can), else under a temporary name from the start. Returns 0, or the error number;
// noTempFile tells that the folder takes no new file at all.
int WriteBeside(const Target& t, bool unnamed, const Byte* data, std::size_t size,
                bool& noTempFile) {
    noTempFile = false;
    mode_t mode;
    if (t.exists) {
        mode = t.st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    std::string temp;
    int fd = -1;
    if (unnamed) {
#ifdef O_TMPFILE
        fd = ::open(t.dir.empty() ? "." : t.dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) return errno;
#else
        return EOPNOTSUPP; // a host without unnamed files (the page's file system)
#endif
    } else {
        for (int tries = 0; fd < 0 && tries < 100; ++tries) {
            temp = TemporaryName(t.dir, t.base);
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            noTempFile = true;
            return errno;
        }
    }
    // Held until the rename, so that a later save's clean-up never takes this file for stale.
    ::flock(fd, LOCK_EX);
    int err = 0;
    const auto failed = [&](int e) {
        if (err == 0) err = e;
        return err != 0;
    };
    if (::fchmod(fd, mode) != 0) failed(errno);
    if (t.exists && ::geteuid() == 0) {
        // Root saving a person's file leaves it theirs.
        [[maybe_unused]] const int kept = ::fchown(fd, t.st.st_uid, t.st.st_gid);
    }
    if (err == 0) failed(Reserve(fd, size, true));
    if (err == 0 && !WriteAll(fd, data, size)) failed(errno);
    if (err == 0 && ::fsync(fd) != 0) failed(errno);
    if (err == 0 && unnamed) {
        // Named only now that it is whole; a kill from here to the rename leaves a name that the
        // next save removes.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int tries = 0; tries < 100; ++tries) {
            temp = TemporaryName(t.dir, t.base);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
                break;
            temp.clear();
            if (errno != EEXIST) {
                failed(errno);
                break;
            }
        }
        if (temp.empty()) failed(EEXIST);
    }
    if (err == 0 && ::rename(temp.c_str(), t.path.c_str()) != 0) failed(errno);
    if (err != 0 && !temp.empty()) ::unlink(temp.c_str());
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

} // namespace

bool ReplaceFile(const std::string& linkPath, const Byte* data, std::size_t size,
                 std::string& error, FileFault* faultOut) {
    FileFault ignored;
    FileFault& fault = faultOut ? *faultOut : ignored;
    fault = FileFault::None;
    Target t{};
    t.path = LinkTarget(linkPath);
    const std::size_t slash = t.path.find_last_of('/');
    t.dir = slash == std::string::npos ? std::string() : t.path.substr(0, slash + 1);
    t.base = slash == std::string::npos ? t.path : t.path.substr(slash + 1);
    t.exists = ::stat(t.path.c_str(), &t.st) == 0;
    if (t.exists && !S_ISREG(t.st.st_mode))
        return Fail(error, fault, FileFault::NotRegular, NotRegularMessage(linkPath));

    RemoveStaleTemporaries(t.dir, t.base);
    bool noTempFile = false;
    int err = WriteBeside(t, true, data, size, noTempFile);
    // No unnamed files here (an old kernel, a file system without them, no /proc to name one
    // by): a named temporary instead. A full disk fails alike either way.
    if (err != 0 && err != ENOSPC && err != EFBIG && err != EDQUOT)
        err = WriteBeside(t, false, data, size, noTempFile);
    if (err == 0) {
        SyncFolder(t.dir);
        return true;
    }
    if (noTempFile && t.exists && (err == EACCES || err == EPERM || err == EROFS))
        return OverwriteInPlace(t.path, data, size, error, fault);
    return Fail(error, fault, FileFault::Failed, SystemError(err));
}

} // namespace ravo
