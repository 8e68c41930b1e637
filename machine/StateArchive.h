// The machine's state named once. Each part of the machine has one procedure that names each of
// its variables to an archive, in the order a state file holds them; a constant table of those
// procedures, by section tag, is walked for everything a state is used for: saving, checking a
// load, putting it back, the kept past's snapshots, a reset to the power-on values, a look into a
// saved state, and the field table of docs/state-format.md. A state held in memory is simply its
// sections' bytes, as the file holds them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "machine/Types.h"

namespace ravo {

// What a walk does with each field it meets.
enum class StateWalk : Byte {
    Save,     // the live variables into bytes
    Check,    // bytes read and checked (lengths, flags, ranges): nothing else changes
    Load,     // checked bytes into the live variables, from a file: the images are opened anew
    Restore,  // checked bytes into the live variables, with the same images open
    Pick,     // one field's bytes into a copy of its variable
    Poke,     // one field's bytes from a given value
    Describe, // each field's name, size and valid values
};

// A field's valid values: low to high (a multiple of step), or the one value beside them.
struct StateRange {
    std::int64_t low = std::numeric_limits<std::int64_t>::min();
    std::int64_t high = std::numeric_limits<std::int64_t>::max();
    std::int64_t beside = std::numeric_limits<std::int64_t>::min(); // none
    std::int64_t step = 1;
    // What a load says of a value outside, "{}" standing for the value.
    const char* refusal = nullptr;

    bool Holds(std::int64_t v) const {
        return v == beside || (v >= low && v <= high && (v - low) % step == 0);
    }
};

// A pending register index (0..last) or none.
constexpr StateRange PendingRange(std::int64_t last) {
    return {.low = 0,
            .high = last,
            .beside = 0xFFFF,
            .refusal = "a device's pending register is out of range"};
}

// One field as a Describe walk meets it.
struct StateField {
    std::array<char, 4> section; // its section's tag
    const char* name;            // the variable's name, as the code has it
    const char* each;            // the group it repeats in ("per slot"), or null
    unsigned times;              // how often that group repeats (1 when none)
    const char* type;            // "flag", "u8", "u16", "u32", "i32", "bytes"
    unsigned width;              // bytes of one element
    unsigned count;              // elements; 0: countText says
    const char* countText;
    std::string values; // its valid values in words, or empty
};

class StateArchive;
using StateProc = void (*)(StateArchive&);

// What a snapshot of the kept past does with a section.
enum class StateKind : Byte {
    Core,     // a few bytes of registers: copied with every snapshot
    Memory,   // RAM: copied with every snapshot
    Firmware, // ROM: changed only by the debugger's hand, kept once for many snapshots
};

struct StateSection {
    std::array<char, 4> tag;
    StateProc walk;
    StateKind kind = StateKind::Core;
};

// Kinds a walk takes, as a mask of bits 1 << kind.
using StateKinds = unsigned;
inline constexpr StateKinds AllKinds = 7;
// Room enough for the sections but RAM and ROM, with their tags and lengths.
inline constexpr std::size_t StateCoreBytes = 512;
constexpr StateKinds KindBit(StateKind k) { return 1u << static_cast<unsigned>(k); }

template <std::size_t A, std::size_t B>
constexpr std::array<StateSection, A + B> JoinSections(const std::array<StateSection, A>& a,
                                                       const std::array<StateSection, B>& b) {
    std::array<StateSection, A + B> all{};
    for (std::size_t i = 0; i < A; ++i) all[i] = a[i];
    for (std::size_t i = 0; i < B; ++i) all[A + i] = b[i];
    return all;
}

using StateTable = std::span<const StateSection>;

class StateArchive {
  public:
    explicit StateArchive(StateWalk walk) : walk_(walk) {}

    StateWalk Walk() const { return walk_; }
    bool Saving() const { return walk_ == StateWalk::Save; }
    bool Checking() const { return walk_ == StateWalk::Check; }
    // The live machine takes the state's values.
    bool Putting() const { return walk_ == StateWalk::Load || walk_ == StateWalk::Restore; }
    // A load from a file, which meets today's cartridge images.
    bool FromFile() const { return walk_ == StateWalk::Load; }
    // A save computes the cartridges' CRC-32s (a snapshot of the kept past leaves them 0).
    bool HashImages() const { return hashImages_; }

    // --- Fields. Each returns the value the state holds (a save: the live one). ---------------
    bool Flag(const char* name, bool& v) { return Scalar(name, v, 1, nullptr, true); }
    Byte U8(const char* name, Byte& v, const StateRange* r = nullptr) {
        return Scalar(name, v, 1, r);
    }
    int U8(const char* name, int& v, const StateRange* r = nullptr) {
        return Scalar(name, v, 1, r);
    }
    Word U16(const char* name, Word& v, const StateRange* r = nullptr) {
        return Scalar(name, v, 2, r);
    }
    Word U16(const char* name, WordSlot& v, const StateRange* r = nullptr) {
        return static_cast<Word>(Scalar(name, v, 2, r));
    }
    // savedAtMost: a larger value is saved as that (a timer a driver left overdue).
    std::uint32_t U32(const char* name, std::uint32_t& v, const StateRange* r = nullptr,
                      std::uint32_t savedAtMost = 0xFFFFFFFFu) {
        return Scalar(name, v, 4, r, false, savedAtMost);
    }
    int I32(const char* name, int& v, const StateRange* r = nullptr) {
        return Scalar(name, v, 4, r);
    }
    template <class T>
    void Array(const char* name, T* v, unsigned count, unsigned width) {
        if (walk_ == StateWalk::Describe)
            return Record(name, TypeOf<T>(width, false), width, count, nullptr, {});
        for (unsigned i = 0; i < count; ++i) Scalar(name, v[i], width, nullptr);
    }
    void U8s(const char* name, Byte* v, unsigned count) { Array(name, v, count, 1); }
    void U16s(const char* name, Word* v, unsigned count) { Array(name, v, count, 2); }
    void U16s(const char* name, WordSlot* v, unsigned count) { Array(name, v, count, 2); }
    // count bytes at once (RAM, ROM); countText says how many when it varies.
    void Block(const char* name, Byte* v, std::size_t count, const char* countText = nullptr);
    // The bytes a Block of count bytes will read next (a read walk), or null.
    const Byte* Upcoming(std::size_t count) const;

    // A variable that holds one of a few values, kept as its index among them.
    template <class T, std::size_t N>
    unsigned Coded(const char* name, T& v, const std::array<T, N>& values,
                   const std::array<const char*, N>& words, const char* unknown,
                   const char* unsaveable);

    // Fields that repeat per unit (slot, timer): field(i) for each; a description names them once.
    template <class F>
    void Each(const char* what, unsigned count, F&& field) {
        if (walk_ == StateWalk::Describe) {
            each_ = what;
            times_ = count;
            field(0u);
            each_ = nullptr;
            times_ = 1;
            return;
        }
        for (unsigned i = 0; i < count; ++i) field(i);
    }

    // A rule beside the fields it relates (a check: refused with why() when broken; a
    // description: rule is added to the last field's values).
    template <class F>
    void Require(bool holds, const char* rule, F&& why) {
        if (walk_ == StateWalk::Describe) {
            if (rule) AddNote(rule);
            return;
        }
        if (walk_ == StateWalk::Check && !holds && !Stopped()) Refuse(why());
    }

    // A word on the last field, for a description.
    void Note(const char* text) {
        if (walk_ == StateWalk::Describe) AddNote(text);
    }

    // A message for the host once the machine is whole (a load from a file).
    void Warn(std::string text, std::string path) {
        warnings.emplace_back(std::move(text), std::move(path));
    }

    // --- The walks' plumbing (StateArchive.cpp) ------------------------------------------------
    void SetHashImages(bool on) { hashImages_ = on; }
    void SaveInto(std::vector<Byte>* out) { out_ = out; }
    void ReadFrom(const Byte* p, std::size_t n) {
        in_ = p;
        size_ = n;
        pos_ = 0;
    }
    void Aim(const void* target, void* copy) {
        target_ = target;
        copy_ = copy;
    }
    void DescribeInto(std::vector<StateField>* fields, const std::array<char, 4>& section) {
        fields_ = fields;
        section_ = section;
    }
    std::size_t Position() const { return pos_; }
    // A read past the section's end or a flag that is not 0 or 1.
    bool Malformed() const { return malformed_; }
    // What makes the state no machine this program can be (the first found), or empty.
    const std::string& Refusal() const { return refusal_; }
    // A save met a value that a state cannot hold.
    const std::string& Unsaveable() const { return unsaveable_; }
    void Refuse(std::string why) {
        if (refusal_.empty()) refusal_ = std::move(why);
    }
    // A section that broke a rule reads no further: its later fields may depend on the value.
    void StartSection() { sectionRefused_ = false; }
    bool SectionRefused() const { return sectionRefused_; }
    bool Stopped() const { return malformed_ || sectionRefused_; }

    std::vector<std::pair<std::string, std::string>> warnings;

  private:
    void AddNote(const char* rule);
    void Record(const char* name, const char* type, unsigned width, unsigned count,
                const char* countText, std::string values);
    template <class T>
    static const char* TypeOf(unsigned width, bool flag) {
        if (flag) return "flag";
        if (width == 4) return std::is_signed_v<T> ? "i32" : "u32";
        return width == 2 ? "u16" : "u8";
    }
    void Emit(std::uint32_t raw, unsigned width);
    bool Take(unsigned width, std::uint32_t& raw);
    void Overwrite(std::uint32_t raw, unsigned width);
    void RangeRefused(const StateRange& r, std::int64_t value);

    template <class T>
    static std::uint32_t Raw(const T& v) {
        if constexpr (std::is_same_v<T, WordSlot>)
            return static_cast<WideWord>(v);
        else
            return static_cast<std::uint32_t>(v);
    }
    template <class T>
    static T Cooked(std::uint32_t raw) {
        if constexpr (std::is_same_v<T, bool>)
            return raw != 0;
        else if constexpr (std::is_same_v<T, WordSlot>)
            return WordSlot(static_cast<Word>(raw));
        else
            return static_cast<T>(raw); // an int of 4 bytes: the two's complement, as saved
    }

    template <class T>
    T Scalar(const char* name, T& v, unsigned width, const StateRange* r, bool flag = false,
             std::uint32_t savedAtMost = 0xFFFFFFFFu);

    StateWalk walk_;
    bool hashImages_ = true;
    std::vector<Byte>* out_ = nullptr;
    const Byte* in_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    const void* target_ = nullptr;
    void* copy_ = nullptr;
    bool malformed_ = false;
    bool sectionRefused_ = false;
    std::string refusal_;
    std::string unsaveable_;
    std::vector<StateField>* fields_ = nullptr;
    std::array<char, 4> section_{};
    const char* each_ = nullptr;
    unsigned times_ = 1;
};

std::string DescribeRange(const StateRange& r, unsigned width);

template <class T>
T StateArchive::Scalar(const char* name, T& v, unsigned width, const StateRange* r, bool flag,
                       std::uint32_t savedAtMost) {
    std::uint32_t raw = 0;
    switch (walk_) {
    case StateWalk::Save:
        raw = Raw(v);
        Emit(raw < savedAtMost ? raw : savedAtMost, width);
        return v;
    case StateWalk::Describe:
        Record(name, TypeOf<T>(width, flag), width, 1, nullptr,
               r ? DescribeRange(*r, width) : std::string());
        return v;
    case StateWalk::Pick:
        if (!Take(width, raw)) return T{};
        if (&v == target_) *static_cast<T*>(copy_) = Cooked<T>(raw);
        return Cooked<T>(raw);
    case StateWalk::Poke:
        if (&v == target_) {
            raw = Raw(*static_cast<const T*>(copy_));
            Overwrite(raw, width);
        } else if (!Take(width, raw)) {
            return T{};
        }
        return Cooked<T>(raw);
    case StateWalk::Check:
    case StateWalk::Load:
    case StateWalk::Restore:
        break;
    }
    if (Stopped() || !Take(width, raw)) return T{};
    if (flag && raw > 1) malformed_ = true;
    const T value = Cooked<T>(raw);
    if (walk_ == StateWalk::Check) {
        const std::int64_t wide =
            std::is_signed_v<T> ? static_cast<std::int64_t>(value) : static_cast<std::int64_t>(raw);
        if (r && !r->Holds(wide)) RangeRefused(*r, wide);
        return value;
    }
    v = value;
    return value;
}

template <class T, std::size_t N>
unsigned StateArchive::Coded(const char* name, T& v, const std::array<T, N>& values,
                             const std::array<const char*, N>& words, const char* unknown,
                             const char* unsaveable) {
    switch (walk_) {
    case StateWalk::Save: {
        unsigned index = 0;
        while (index < N && values[index] != v) ++index;
        if (index == N) {
            if (unsaveable_.empty()) unsaveable_ = unsaveable;
            index = 0;
        }
        Emit(index, 1);
        return index;
    }
    case StateWalk::Describe: {
        std::string text;
        for (std::size_t i = 0; i < N; ++i)
            text += (i ? ", " : "") + std::to_string(i) + " " + words[i];
        Record(name, "u8", 1, 1, nullptr, text);
        return 0;
    }
    case StateWalk::Pick: {
        std::uint32_t raw = 0;
        if (Take(1, raw) && &v == target_ && raw < N) *static_cast<T*>(copy_) = values[raw];
        return raw;
    }
    case StateWalk::Poke: {
        std::uint32_t raw = 0;
        if (&v != target_) {
            Take(1, raw);
            return raw;
        }
        unsigned index = 0;
        while (index < N && values[index] != *static_cast<const T*>(copy_)) ++index;
        Overwrite(index, 1);
        return index;
    }
    default:
        break;
    }
    std::uint32_t raw = 0;
    if (Stopped() || !Take(1, raw)) return 0;
    if (raw >= N) {
        if (walk_ == StateWalk::Check) {
            Refuse(unknown);
            sectionRefused_ = true;
        }
        return raw;
    }
    if (walk_ != StateWalk::Check) v = values[raw];
    return raw;
}

// --- Walks over a table ------------------------------------------------------------------------

// Appends the sections of the kinds given (each a tag, a length and its fields) to out. False,
// with error set, when the machine holds something a state cannot. The machine's sections but
// its storage take some 250 bytes: a caller that keeps out reserves the storage and that.
bool SaveSections(StateTable table, std::vector<Byte>& out, std::string& error,
                  bool hashImages = true, StateKinds kinds = AllKinds);

// Reads a body of sections in any order, each of the table exactly once, checks each, and
// leaves them in body in the table's order. error says what is wrong, in words for the user.
bool CheckSections(StateTable table, const Byte* data, std::size_t size, std::vector<Byte>& body,
                   std::string& error);

// Walks each section a checked body holds (each of the table, in any order) with archive: a Load
// or Restore puts them into the live machine (warnings a load has for the host are left in
// archive.warnings), a Pick or Poke reaches one field.
void WalkSections(StateTable table, const Byte* body, std::size_t size, StateArchive& archive);

// The value body holds for the live variable (which must be a field of the table).
template <class T>
T PickField(StateTable table, const std::vector<Byte>& body, const T& live);
// Sets it.
template <class T>
void PokeField(StateTable table, std::vector<Byte>& body, const T& live, const T& value);

// Every field of the table, in order.
std::vector<StateField> DescribeSections(StateTable table);

// The text of a tag, for messages ("CPU", "XEYS").
std::string TagText(const std::array<char, 4>& tag);

template <class T>
T PickField(StateTable table, const std::vector<Byte>& body, const T& live) {
    T copy = live;
    StateArchive a(StateWalk::Pick);
    a.Aim(&live, &copy);
    WalkSections(table, body.data(), body.size(), a);
    return copy;
}

template <class T>
void PokeField(StateTable table, std::vector<Byte>& body, const T& live, const T& value) {
    StateArchive a(StateWalk::Poke);
    a.Aim(&live, const_cast<T*>(&value));
    WalkSections(table, body.data(), body.size(), a);
}

} // namespace ravo
