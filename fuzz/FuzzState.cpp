// Saved states from any bytes. A file that is refused leaves the machine exactly as it was (the
// whole state gathered before and after compares equal); one that is taken is the machine
// afterwards in everything but the cartridges' images (which stay today's), saves and loads back
// to the same state, and the processor runs on from it.
//
// Input: byte 0, bit 0 clear: the rest is a state file as it is. Set: the rest is a state's body
// (its sections), which the target compresses and wraps in a whole header with a right checksum,
// so that the sections' decoder is reached past the checksum.
//
// The working folder is a scratch folder with a small cartridge image in slot 0; the clock starts
// from a fixed time. Each input starts from the same machine.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "frontend/Session.h"
#include "frontend/StateFile.h"
#include "machine/Host.h"
#include "processor/cpu.h"

namespace ravo::fuzz {
namespace {

constexpr unsigned StepsAfterLoad = 64;

HostDateTime FixedTime() { return {2024, 3, 15, 5, 12, 0, 0}; }

void Put32(Byte* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}

// A whole file around a body: the header of the current version, sizes and checksum right.
std::vector<Byte> Wrap(const std::uint8_t* body, std::size_t size) {
    uLongf stored = compressBound(static_cast<uLong>(size));
    std::vector<Byte> file(24 + stored);
    compress2(&file[24], &stored, body, static_cast<uLong>(size), Z_BEST_SPEED);
    file.resize(24 + stored);
    std::memcpy(file.data(), "RAVOSTAT", 8);
    file[8] = static_cast<Byte>(StateVersion);
    file[9] = static_cast<Byte>(StateVersion >> 8);
    Put32(&file[12], static_cast<std::uint32_t>(size));
    Put32(&file[16], static_cast<std::uint32_t>(stored));
    uLong crc = crc32(crc32(0, nullptr, 0), file.data(), 20);
    crc = crc32(crc, &file[24], static_cast<uInt>(stored));
    Put32(&file[20], static_cast<std::uint32_t>(crc));
    return file;
}

// The cartridge section of from into to (both hold their sections in the same order).
void CopyCartridges(const SessionState& from, SessionState& to) {
    const auto cart = [](const SessionState& s) {
        std::size_t pos = 0;
        while (pos + 8 <= s.body.size() && std::memcmp(&s.body[pos], "CART", 4) != 0)
            pos += 8 + (s.body[pos + 4] | s.body[pos + 5] << 8);
        return pos;
    };
    const std::size_t a = cart(from), b = cart(to);
    if (a + 8 > from.body.size() || b + 8 > to.body.size()) Fail("a state without cartridges");
    const std::size_t length = from.body[a + 4] | from.body[a + 5] << 8;
    std::copy_n(&from.body[a], 8 + length, &to.body[b]);
}

SessionState Gathered() {
    SessionState s;
    std::string error;
    if (!GatherState(s, error)) Fail("the machine cannot be gathered: %s", error.c_str());
    return s;
}

struct Setup {
    ScratchFolder folder;
    std::vector<Byte> image = std::vector<Byte>(2048);
    SessionState start;

    Setup() {
        Host.Warning = &Quiet;
        Host.Error = &Quiet;
        Host.LocalTime = &FixedTime;
        WorkDir = folder.Path().string();
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<Byte>(i * 5);
        folder.Write("smp0.bin", image.data(), image.size());
        SetRamSize(0x4000);
        for (unsigned a = 0; a < 0x4000; ++a) Ram[a] = static_cast<Byte>(a ^ (a >> 8));
        std::fill_n(Rom, RomLength, Byte{0xFF});
        MachineReset();
        StartTimers();
        start = Gathered();
    }
};

} // namespace
} // namespace ravo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ravo;
    using namespace ravo::fuzz;
    static Setup setup;
    if (size == 0) return 0;

    // The steps after an earlier load may have written to the cartridge.
    setup.folder.Write("smp0.bin", setup.image.data(), setup.image.size());
    ApplyState(setup.start);
    const SessionState before = Gathered();
    if (!(before == setup.start)) Fail("the starting machine did not come back");

    std::vector<Byte> file;
    if (data[0] & 1)
        file = Wrap(data + 1, size - 1);
    else
        file.assign(data + 1, data + size);
    setup.folder.Write("input.state", file.data(), file.size());

    SessionState loaded;
    std::string error;
    const std::string path = setup.folder.File("input.state");
    if (!LoadStateFile(path, error)) {
        if (error.empty()) Fail("a refused file without a reason");
        if (!(Gathered() == before)) Fail("a refused file (%s) changed the machine", error.c_str());
        return 0;
    }
    if (!ReadStateFile(path, loaded, error))
        Fail("a file loaded once is refused: %s", error.c_str());

    // The machine is the file's, but for the cartridges, which are today's images.
    SessionState after = Gathered();
    CopyCartridges(after, loaded);
    if (!(after == loaded)) Fail("the machine is not the state that was loaded");

    // Saved again, it reads back the same.
    const std::vector<Byte> again = EncodeState(after);
    SessionState reread;
    if (!DecodeState(again.data(), again.size(), reread, error))
        Fail("a saved state is refused: %s", error.c_str());
    if (!(reread == after)) Fail("a saved state reads back different");

    for (unsigned i = 0; i < StepsAfterLoad; ++i) CpuStep();
    return 0;
}
