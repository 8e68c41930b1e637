// The state file on the host's disk, compressed with zlib. A host without zlib (the web page)
// compresses by its own means around EncodeStateBody and DecodeStateBody.
#include <zlib.h>

#include "frontend/StateFile.h"
#include "machine/HostFile.h"

namespace ravo {

namespace {


} // namespace

std::vector<Byte> EncodeState(const SessionState& s) {
    const std::vector<Byte> body = EncodeStateBody(s);
    // compressBound gives the largest size compress2 can need; compress2 then lowers storedSize to
    // the bytes actually written.
    uLongf storedSize = compressBound(static_cast<uLong>(body.size()));
    std::vector<Byte> stored(storedSize);
    if (compress2(stored.data(), &storedSize, body.data(), static_cast<uLong>(body.size()),
                  Z_BEST_SPEED) != Z_OK)
        return {};
    return WrapStateBody(static_cast<std::uint32_t>(body.size()), stored.data(), storedSize);
}

bool DecodeState(const Byte* data, std::size_t size, SessionState& s, std::string& error) {
    StateHeader h;
    // The header is checked first, so bodySize is already bounded by MaxBodySize before the buffer
    // is allocated.
    if (!CheckStateFile(data, size, h, error)) return false;
    std::vector<Byte> body(h.bodySize);
    uLongf inflated = h.bodySize;
    // uncompress fails when the data inflates to more than bodySize; the comparison catches data
    // that inflates to less.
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
    // Only a fully gathered and encoded state reaches the disk.
    return ReplaceFile(path, bytes.data(), bytes.size(), error);
}

bool ReadStateFile(const std::string& path, SessionState& s, std::string& error) {
    std::vector<Byte> bytes;
    FileFault fault;
    if (!ReadWholeFile(path, StateFileMaxBytes, bytes, error, &fault)) {
        // Only the size fault gets a state-specific message; other read faults keep the error
        // ReadWholeFile set.
        if (fault == FileFault::TooLarge) error = "it is far too large to be a state";
        return false;
    }
    return DecodeState(bytes.data(), bytes.size(), s, error);
}

bool LoadStateFile(const std::string& path, std::string& error) {
    SessionState s;
    if (!ReadStateFile(path, s, error)) return false;
    // Runs only after the whole file has read and decoded, so a refused file changes nothing.
    ApplyState(s);
    return true;
}

} // namespace ravo
