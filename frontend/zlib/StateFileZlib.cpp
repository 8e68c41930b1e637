// The state file on the host's disk, compressed with zlib. A host without zlib (the web page)
// compresses by its own means around EncodeStateBody and DecodeStateBody.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "frontend/StateFile.h"
#include "machine/HostFile.h"

namespace ravo {

namespace {

constexpr std::size_t MaxFileSize = 1u << 22;

bool ReadWholeFile(const std::string& path, std::vector<Byte>& bytes, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        error = "it is not a file";
        ::close(fd);
        return false;
    }
    if (ok && static_cast<std::uint64_t>(st.st_size) > MaxFileSize) {
        error = "it is far too large to be a state";
        ::close(fd);
        return false;
    }
    bytes.assign(ok ? static_cast<std::size_t>(st.st_size) : 0, 0);
    std::size_t got = 0;
    while (ok && got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0; // a file that shrank while read is taken as it is now
            bytes.resize(got);
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (!ok) error = std::strerror(errno);
    ::close(fd);
    return ok;
}

} // namespace

std::vector<Byte> EncodeState(const SessionState& s) {
    const std::vector<Byte> body = EncodeStateBody(s);
    uLongf storedSize = compressBound(static_cast<uLong>(body.size()));
    std::vector<Byte> stored(storedSize);
    if (compress2(stored.data(), &storedSize, body.data(), static_cast<uLong>(body.size()),
                  Z_BEST_SPEED) != Z_OK)
        return {};
    return WrapStateBody(static_cast<std::uint32_t>(body.size()), stored.data(), storedSize);
}

bool DecodeState(const Byte* data, std::size_t size, SessionState& s, std::string& error) {
    StateHeader h;
    if (!CheckStateFile(data, size, h, error)) return false;
    std::vector<Byte> body(h.bodySize);
    uLongf inflated = h.bodySize;
    if (uncompress(body.data(), &inflated, data + h.storedOffset, h.storedSize) != Z_OK ||
        inflated != h.bodySize) {
        error = "its compressed data is damaged";
        return false;
    }
    return DecodeStateBody(body.data(), body.size(), s, error);
}

bool SaveStateFile(const std::string& path, std::string& error) {
    SessionState s;
    if (!GatherState(s, error)) return false;
    const std::vector<Byte> bytes = EncodeState(s);
    if (bytes.empty()) {
        error = "the state could not be compressed";
        return false;
    }
    return ReplaceFile(path, bytes.data(), bytes.size(), error);
}

bool ReadStateFile(const std::string& path, SessionState& s, std::string& error) {
    std::vector<Byte> bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    return DecodeState(bytes.data(), bytes.size(), s, error);
}

bool LoadStateFile(const std::string& path, std::string& error) {
    SessionState s;
    if (!ReadStateFile(path, s, error)) return false;
    ApplyState(s);
    return true;
}

} // namespace ravo
