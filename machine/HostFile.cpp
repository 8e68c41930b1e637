#include "machine/HostFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravo {

namespace {

std::string SystemError(int err) { return std::strerror(err); }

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

// The permissions a newly created file would get: those of the file it replaces, or the
// ordinary ones under the process's umask.
mode_t NewFileMode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

long ReadFilePrefix(const std::string& path, Byte* dest, std::size_t max, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = SystemError(errno);
        return -1;
    }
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

// The whole content written into the existing file itself, for a folder that takes no new files.
// Not atomic: a failure half way leaves part of the new content.
bool OverwriteInPlace(const std::string& path, const Byte* data, std::size_t size) {
    if (!FileExists(path)) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data, size) && ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
              ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    return ok;
}

} // namespace

bool ReplaceFile(const std::string& linkPath, const Byte* data, std::size_t size,
                 std::string& error) {
    const std::string path = LinkTarget(linkPath);
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + "." + base + ".XXXXXX";

    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        const int err = errno;
        if ((err == EACCES || err == EPERM || err == EROFS) && OverwriteInPlace(path, data, size))
            return true;
        error = SystemError(err);
        return false;
    }
    bool ok = ::fchmod(fd, NewFileMode(path)) == 0 && WriteAll(fd, data, size) && ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = SystemError(err);
    }
    return ok;
}

} // namespace ravo
