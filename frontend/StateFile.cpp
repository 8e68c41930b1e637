#include "frontend/StateFile.h"

#include <algorithm>
#include <cstring>

#include "debugger/CallStack.h"
#include "frontend/LcdPicture.h"
#include "machine/Crc32.h"
#include "machine/Keyboard.h"

namespace ravo {

namespace {

// The file: a header of HeaderSize bytes, then the body compressed in the zlib format.
//    0  magic "RAVOSTAT"
//    8  u16 version        10  u16 0
//   12  u32 body size      16  u32 stored (compressed) size
//   20  u32 CRC-32 of every other byte of the file (0..19, then 24..)
// The body is a run of sections: a four-character tag, a u32 length, that many bytes.
constexpr char Magic[8] = {'R', 'A', 'V', 'O', 'S', 'T', 'A', 'T'};
constexpr std::size_t HeaderSize = 24;
// Far above any body of this version (some 82 KiB at most): a larger claim is damage.
constexpr std::uint32_t MaxBodySize = 1u << 20;

void Put16(std::vector<Byte>& out, unsigned v) {
    out.push_back(static_cast<Byte>(v));
    out.push_back(static_cast<Byte>(v >> 8));
}
void Put32(std::vector<Byte>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::uint32_t Get32(const Byte* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t FileCrc(const Byte* file, std::size_t size) {
    return Crc32(Crc32(0, file, 20), file + HeaderSize, size - HeaderSize);
}

} // namespace

bool GatherState(SessionState& s, std::string& error) {
    s.body.clear();
    s.body.reserve(RamSize + 1u + RomLength + StateCoreBytes);
    return SaveSections(FileSections, s.body, error);
}

std::vector<Byte> EncodeStateBody(const SessionState& s) { return s.body; }

std::vector<Byte> WrapStateBody(std::uint32_t bodySize, const Byte* stored,
                                std::size_t storedSize) {
    std::vector<Byte> file(Magic, Magic + sizeof Magic);
    Put16(file, StateVersion);
    Put16(file, 0);
    Put32(file, bodySize);
    Put32(file, static_cast<std::uint32_t>(storedSize));
    Put32(file, 0);
    file.insert(file.end(), stored, stored + storedSize);
    const std::uint32_t crc = FileCrc(file.data(), file.size());
    for (int i = 0; i < 4; ++i) file[20 + i] = static_cast<Byte>(crc >> (8 * i));
    return file;
}

bool CheckStateFile(const Byte* data, std::size_t size, StateHeader& h, std::string& error) {
    const auto fail = [&](const std::string& why) {
        error = why;
        return false;
    };
    if (size == 0) return fail("it is empty");
    const std::size_t magicSeen = std::min(size, sizeof Magic);
    if (std::memcmp(data, Magic, magicSeen) != 0) return fail("it is not a Ravo state");
    if (size < HeaderSize) return fail("it is cut short");
    const unsigned version = data[8] | data[9] << 8;
    if (version != StateVersion)
        return fail("it is of version " + std::to_string(version) + "; this Ravo reads version " +
                    std::to_string(StateVersion));
    h.bodySize = Get32(data + 12);
    h.storedSize = Get32(data + 16);
    h.storedOffset = HeaderSize;
    if (size - HeaderSize < h.storedSize) return fail("it is cut short");
    if (size - HeaderSize > h.storedSize) return fail("it has bytes past its end");
    if (Get32(data + 20) != FileCrc(data, size))
        return fail("its checksum is wrong: the file is damaged");
    if ((data[10] | data[11]) != 0 || h.bodySize > MaxBodySize)
        return fail("its header is inconsistent");
    return true;
}

bool DecodeStateBody(const Byte* body, std::size_t size, SessionState& s, std::string& error) {
    return CheckSections(FileSections, body, size, s.body, error);
}

void ApplyState(const SessionState& s) {
    ForgetCallFrames();
    ApplySections(FileSections, s.body);
    ForgetPaintedLcd();
    LcdChanged = true;
    BeginPast();
}

void SessionStartFromState(const SessionState& s) {
    ReleaseKeys();
    ResetRunControl();
    SessionLcd = LcdPixels();
    PrimeLcdPicture();
    ApplyState(s);
}

} // namespace ravo
