#include "frontend/StateFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>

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
constexpr std::uint32_t MaxTimerInterval = 3600000;

using Tag = std::array<char, 4>;
constexpr Tag CpuTag{'C', 'P', 'U', ' '}, RamTag{'R', 'A', 'M', ' '}, RomTag{'R', 'O', 'M', ' '},
    SysConTag{'S', 'C', 'F', 'G'}, SerialTag{'S', 'E', 'R', 'I'}, CartTag{'C', 'A', 'R', 'T'},
    RtcTag{'R', 'T', 'C', ' '}, LcdTag{'L', 'C', 'D', ' '}, KeysTag{'K', 'E', 'Y', 'S'},
    RunTag{'R', 'U', 'N', ' '}, TimeTag{'T', 'I', 'M', 'E'};
constexpr Tag Sections[] = {CpuTag, RamTag, RomTag,  SysConTag, SerialTag, CartTag,
                            RtcTag, LcdTag, KeysTag, RunTag,    TimeTag};
constexpr std::size_t SectionCount = std::size(Sections);

// Little-endian fields into a growing buffer.
class Writer {
  public:
    std::vector<Byte> bytes;
    void U8(unsigned v) { bytes.push_back(static_cast<Byte>(v)); }
    void U16(unsigned v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void I32(int v) { U32(static_cast<std::uint32_t>(v)); }
    void Bytes(const Byte* p, std::size_t n) { bytes.insert(bytes.end(), p, p + n); }
    void Words(const Word* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) U16(p[i]);
    }
    // A section: its tag, a length to be filled in by End, then its fields.
    void Begin(const Tag& tag) {
        Bytes(reinterpret_cast<const Byte*>(tag.data()), tag.size());
        lengthAt_ = bytes.size();
        U32(0);
    }
    void End() {
        const auto length = static_cast<std::uint32_t>(bytes.size() - lengthAt_ - 4);
        for (int i = 0; i < 4; ++i) bytes[lengthAt_ + i] = static_cast<Byte>(length >> (8 * i));
    }

  private:
    std::size_t lengthAt_ = 0;
};

// Fields from a section; reading past its end only sets a flag, which the decoder checks.
class Reader {
  public:
    Reader(const Byte* p, std::size_t n) : p_(p), n_(n) {}
    bool Ok() const { return ok_ && pos_ == n_; }
    unsigned U8() { return Take(1) ? p_[pos_ - 1] : 0; }
    unsigned U16() {
        const unsigned low = U8();
        return low | U8() << 8;
    }
    std::uint32_t U32() {
        const std::uint32_t low = U16();
        return low | static_cast<std::uint32_t>(U16()) << 16;
    }
    int I32() { return static_cast<int>(U32()); }
    // A byte that must be 0 or 1.
    bool Flag() {
        const unsigned b = U8();
        if (b > 1) ok_ = false;
        return b == 1;
    }
    void Bytes(Byte* into, std::size_t n) {
        if (Take(n)) std::memcpy(into, p_ + pos_ - n, n);
    }
    void Words(Word* into, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) into[i] = static_cast<Word>(U16());
    }

  private:
    bool Take(std::size_t n) {
        if (!ok_ || n_ - pos_ < n) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    const Byte* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

std::uint32_t Get32(const Byte* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t FileCrc(const Byte* file, std::size_t size) {
    return Crc32(Crc32(0, file, 20), file + HeaderSize, size - HeaderSize);
}

void EncodeBody(const SessionState& st, Writer& w) {
    const MachineState& m = *st.machine;
    w.Begin(CpuTag);
    w.Words(m.regs, 8);
    for (Word v : {m.psw, m.opcode, m.cpc, m.cps, m.busAddr, m.sizeMask}) w.U16(v);
    for (bool f : {m.traceInhibit, m.waitFlag, m.irq40, m.irqC0, m.irqC4, m.irqC8}) w.U8(f);
    w.U8(static_cast<Byte>(m.hook));
    w.End();

    w.Begin(RamTag);
    w.U16(m.ramSize);
    w.Bytes(m.ram, m.ramSize + 1u);
    w.End();

    w.Begin(RomTag);
    w.Bytes(m.rom, RomLength);
    w.End();

    w.Begin(SysConTag);
    w.Words(m.sysCon, 4);
    w.End();

    w.Begin(SerialTag);
    w.Words(m.serialRegs, 4);
    for (Word v : {m.serialCell, m.serialPending, m.serialBuffer, m.serialStatus}) w.U16(v);
    w.U8(m.serialActive);
    w.End();

    w.Begin(CartTag);
    for (const CartridgeState& c : m.carts) {
        w.U8(c.present);
        for (std::uint32_t v : {c.size, c.hash, c.address, c.mask}) w.U32(v);
        w.U8(c.command);
    }
    w.End();

    w.Begin(RtcTag);
    w.Bytes(m.rtcRegs, RtcRegisterCount);
    w.U16(m.rtcCell);
    w.U16(m.rtcPending);
    w.End();

    w.Begin(LcdTag);
    w.Words(m.lcdRegs, 2);
    w.U16(m.lcdCell);
    w.U16(m.lcdPending);
    w.End();

    w.Begin(KeysTag);
    w.U8(static_cast<unsigned>(m.mouseKey));
    w.U8(static_cast<unsigned>(m.keyboardKey));
    w.End();

    w.Begin(RunTag);
    for (int v : {st.runDelay, st.stepCount, st.breakPoint, st.tickStepsLeft}) w.I32(v);
    w.End();

    w.Begin(TimeTag);
    for (int t = 0; t < SessionTimerCount; ++t) {
        w.U32(st.interval[t]);
        w.U32(st.elapsed[t]);
    }
    w.End();
}

// One section's fields into st; false when its length does not fit them or a flag byte is not
// 0 or 1.
bool DecodeSection(const Tag& tag, Reader& r, SessionState& st) {
    MachineState& m = *st.machine;
    if (tag == CpuTag) {
        r.Words(m.regs, 8);
        for (Word* v : {&m.psw, &m.opcode, &m.cpc, &m.cps, &m.busAddr, &m.sizeMask})
            *v = static_cast<Word>(r.U16());
        for (bool* f : {&m.traceInhibit, &m.waitFlag, &m.irq40, &m.irqC0, &m.irqC4, &m.irqC8})
            *f = r.Flag();
        m.hook = static_cast<HookId>(r.U8());
    } else if (tag == RamTag) {
        m.ramSize = static_cast<Word>(r.U16());
        // A size out of range is refused with the rest of the machine, in plainer words.
        if (m.ramSize < 0x4000 || m.ramSize > RamCapacity) return true;
        std::fill(std::begin(m.ram), std::end(m.ram), Byte{0});
        r.Bytes(m.ram, m.ramSize + 1u);
    } else if (tag == RomTag) {
        r.Bytes(m.rom, RomLength);
    } else if (tag == SysConTag) {
        r.Words(m.sysCon, 4);
    } else if (tag == SerialTag) {
        r.Words(m.serialRegs, 4);
        for (Word* v : {&m.serialCell, &m.serialPending, &m.serialBuffer, &m.serialStatus})
            *v = static_cast<Word>(r.U16());
        m.serialActive = r.Flag();
    } else if (tag == CartTag) {
        for (CartridgeState& c : m.carts) {
            c.present = r.Flag();
            for (std::uint32_t* v : {&c.size, &c.hash, &c.address, &c.mask}) *v = r.U32();
            c.command = static_cast<Byte>(r.U8());
        }
    } else if (tag == RtcTag) {
        r.Bytes(m.rtcRegs, RtcRegisterCount);
        m.rtcCell = static_cast<Word>(r.U16());
        m.rtcPending = static_cast<Word>(r.U16());
    } else if (tag == LcdTag) {
        r.Words(m.lcdRegs, 2);
        m.lcdCell = static_cast<Word>(r.U16());
        m.lcdPending = static_cast<Word>(r.U16());
    } else if (tag == KeysTag) {
        m.mouseKey = static_cast<int>(r.U8());
        m.keyboardKey = static_cast<int>(r.U8());
    } else if (tag == RunTag) {
        for (int* v : {&st.runDelay, &st.stepCount, &st.breakPoint, &st.tickStepsLeft})
            *v = r.I32();
    } else if (tag == TimeTag) {
        for (int t = 0; t < SessionTimerCount; ++t) {
            st.interval[t] = r.U32();
            st.elapsed[t] = r.U32();
        }
    }
    return r.Ok();
}

std::string TagText(const Tag& tag) {
    std::string text;
    for (char c : tag) text += (c >= 0x20 && c < 0x7F) ? c : '?';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool CheckSession(const SessionState& st, std::string& error) {
    if (st.runDelay < 0 || st.stepCount < -1 || st.breakPoint < -1 || st.tickStepsLeft < 0) {
        error = "its run controls are out of range";
        return false;
    }
    for (int t = 0; t < SessionTimerCount; ++t) {
        if (st.interval[t] == 0 || st.interval[t] > MaxTimerInterval ||
            st.elapsed[t] > st.interval[t]) {
            error = std::string("the phase of ") + SessionTimers[t].name + " is out of range";
            return false;
        }
    }
    return CheckMachine(*st.machine, error);
}

} // namespace

bool SessionState::operator==(const SessionState& o) const {
    return *machine == *o.machine && runDelay == o.runDelay && stepCount == o.stepCount &&
           breakPoint == o.breakPoint && tickStepsLeft == o.tickStepsLeft &&
           std::equal(std::begin(interval), std::end(interval), o.interval) &&
           std::equal(std::begin(elapsed), std::end(elapsed), o.elapsed);
}

bool GatherState(SessionState& s, std::string& error) {
    if (!GatherMachine(*s.machine, error)) return false;
    s.runDelay = RunDelay;
    s.stepCount = StepCount;
    s.breakPoint = BreakPoint;
    s.tickStepsLeft = TickStepsLeft;
    for (int t = 0; t < SessionTimerCount; ++t) {
        s.interval[t] = TimerInterval[t];
        s.elapsed[t] = std::min(TimerElapsed[t], TimerInterval[t]);
    }
    return true;
}

std::vector<Byte> EncodeStateBody(const SessionState& s) {
    Writer body;
    EncodeBody(s, body);
    return std::move(body.bytes);
}

std::vector<Byte> WrapStateBody(std::uint32_t bodySize, const Byte* stored,
                                std::size_t storedSize) {
    Writer file;
    file.Bytes(reinterpret_cast<const Byte*>(Magic), sizeof Magic);
    file.U16(StateVersion);
    file.U16(0);
    file.U32(bodySize);
    file.U32(static_cast<std::uint32_t>(storedSize));
    file.U32(0);
    file.Bytes(stored, storedSize);
    const std::uint32_t crc = FileCrc(file.bytes.data(), file.bytes.size());
    for (int i = 0; i < 4; ++i) file.bytes[20 + i] = static_cast<Byte>(crc >> (8 * i));
    return std::move(file.bytes);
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
    const auto fail = [&](const std::string& why) {
        error = why;
        return false;
    };
    bool seen[SectionCount] = {};
    std::size_t pos = 0;
    while (pos < size) {
        if (size - pos < 8) return fail("its last section is cut short");
        Tag tag;
        std::memcpy(tag.data(), &body[pos], 4);
        const std::uint32_t length = Get32(&body[pos + 4]);
        pos += 8;
        if (size - pos < length) return fail("section " + TagText(tag) + " is cut short");
        const auto known = std::find(std::begin(Sections), std::end(Sections), tag);
        if (known == std::end(Sections)) return fail("it has an unknown section " + TagText(tag));
        const std::size_t index = static_cast<std::size_t>(known - std::begin(Sections));
        if (seen[index]) return fail("section " + TagText(tag) + " comes twice");
        seen[index] = true;
        Reader r(&body[pos], length);
        if (!DecodeSection(tag, r, s))
            return fail("section " + TagText(tag) + " has the wrong length or a bad flag");
        pos += length;
    }
    for (std::size_t i = 0; i < SectionCount; ++i)
        if (!seen[i]) return fail("section " + TagText(Sections[i]) + " is missing");
    return CheckSession(s, error);
}

void ApplyState(const SessionState& s) {
    ApplyMachine(*s.machine);
    RunDelay = s.runDelay;
    StepCount = s.stepCount;
    BreakPoint = s.breakPoint;
    TickStepsLeft = s.tickStepsLeft;
    for (int t = 0; t < SessionTimerCount; ++t) {
        TimerInterval[t] = s.interval[t];
        TimerElapsed[t] = s.elapsed[t];
    }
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
