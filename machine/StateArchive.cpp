/*
 * Implements the archive's out-of-line steps and the walks over a section table. Each walk hands
 * one archive to every section's procedure: Save appends to a vector, while read walks consume a
 * window set by ReadFrom, tracking position, malformation and the first refusal. A body is a run
 * of sections, each a 4-byte tag, a 4-byte little-endian length and that many field bytes.
 * WalkSections expects a body that CheckSections produced.
 */
#include "machine/StateArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ravo {

namespace {

std::uint32_t Get32(const Byte* p) {
    // Little-endian: bytes 01 02 03 04 give 0x04030201; the top byte is widened first so the shift
    // by 24 stays unsigned.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

const StateSection* Find(StateTable table, const Byte* tag) {
    for (const StateSection& s : table)
        if (std::memcmp(s.tag.data(), tag, 4) == 0) return &s;
    return nullptr;
}

std::string Number(std::int64_t v, unsigned width) {
    // Negative values, values under 256 and every value of a 4-byte field print in decimal, others
    // in hex: 0xFFFF in a 2-byte field gives "0xFFFF".
    if (v < 0x100 || width == 4) return std::to_string(v);
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

} // namespace

std::string DescribeRange(const StateRange& r, unsigned width) {
    std::string text;
    // A high at the int64 maximum means no upper bound, and a high exactly one step above low
    // means just two values; PendingRange(3) at width 2 reads "0 to 3 or 0xFFFF".
    const bool bounded = r.high != std::numeric_limits<std::int64_t>::max();
    if (!bounded)
        text = "≥ " + Number(r.low, width);
    else if (r.high == r.low + r.step)
        text = Number(r.low, width) + " or " + Number(r.high, width);
    else
        text = Number(r.low, width) + " to " + Number(r.high, width);
    if (r.step > 1) text += ", a multiple of " + std::to_string(r.step);
    if (r.beside != std::numeric_limits<std::int64_t>::min())
        text += " or " + Number(r.beside, width);
    return text;
}

std::string TagText(const std::array<char, 4>& tag) {
    std::string text;
    // Unprintable bytes become '?' and trailing spaces go, so a tag "CPU " reads "CPU".
    for (char c : tag) text += (c >= 0x20 && c < 0x7F) ? c : '?';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void StateArchive::Emit(std::uint32_t raw, unsigned width) {
    for (unsigned i = 0; i < width; ++i) out_->push_back(static_cast<Byte>(raw >> (8 * i)));
}

bool StateArchive::Take(unsigned width, std::uint32_t& raw) {
    // Once malformed, every later read fails; pos_ never passes size_, so the subtraction cannot
    // wrap.
    if (malformed_ || size_ - pos_ < width) {
        malformed_ = true;
        return false;
    }
    raw = 0;
    for (unsigned i = 0; i < width; ++i)
        raw |= static_cast<std::uint32_t>(in_[pos_ + i]) << (8 * i);
    pos_ += width;
    return true;
}

void StateArchive::Overwrite(std::uint32_t raw, unsigned width) {
    if (size_ - pos_ < width) {
        malformed_ = true;
        return;
    }
    Byte* at = const_cast<Byte*>(in_) + pos_; // a Poke walks a body it may change
    for (unsigned i = 0; i < width; ++i) at[i] = static_cast<Byte>(raw >> (8 * i));
    pos_ += width;
}

void StateArchive::RangeRefused(const StateRange& r, std::int64_t value) {
    std::string why = r.refusal ? r.refusal : "a value is out of range";
    // Only the first "{}" is replaced: "bad {}" with 300 gives "bad 300"; a null refusal falls
    // back to a generic text.
    if (const auto at = why.find("{}"); at != std::string::npos)
        why.replace(at, 2, std::to_string(value));
    Refuse(std::move(why));
    // This makes Stopped true, so the section's later fields read nothing and CheckSections skips
    // its length test.
    sectionRefused_ = true;
}

void StateArchive::Record(const char* name, const char* type, unsigned width, unsigned count,
                          const char* countText, std::string values) {
    fields_->push_back(
        {section_, name, each_, times_, type, width, count, countText, std::move(values)});
}

void StateArchive::AddNote(const char* rule) {
    // A note with no field before it is dropped; several notes on one field join with "; ".
    if (fields_->empty()) return;
    std::string& values = fields_->back().values;
    values += values.empty() ? rule : std::string("; ") + rule;
}

void StateArchive::Block(const char* name, Byte* v, std::size_t count, const char* countText) {
    // Save and Describe ignore input; every other walk skips count bytes, and only Load and
    // Restore copy them into v.
    switch (walk_) {
    case StateWalk::Save:
        out_->insert(out_->end(), v, v + count);
        return;
    case StateWalk::Describe:
        return Record(name, "bytes", 1, countText ? 0 : static_cast<unsigned>(count), countText,
                      {});
    default:
        break;
    }
    if (Stopped()) return;
    if (size_ - pos_ < count) {
        malformed_ = true;
        return;
    }
    if (Putting()) std::memcpy(v, in_ + pos_, count);
    pos_ += count;
}

const Byte* StateArchive::Upcoming(std::size_t count) const {
    if (!in_ || Stopped() || size_ - pos_ < count) return nullptr;
    return in_ + pos_;
}

bool SaveSections(StateTable table, std::vector<Byte>& out, std::string& error, bool hashImages,
                  StateKinds kinds) {
    StateArchive a(StateWalk::Save);
    a.SetHashImages(hashImages);
    a.SaveInto(&out);
    for (const StateSection& s : table) {
        if (!(kinds & KindBit(s.kind))) continue;
        out.insert(out.end(), s.tag.begin(), s.tag.end());
        const std::size_t lengthAt = out.size();
        // A zero length is patched once the fields are written: 10 field bytes give 0A 00 00 00.
        out.insert(out.end(), 4, Byte{0});
        s.walk(a);
        const auto length = static_cast<std::uint32_t>(out.size() - lengthAt - 4);
        for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<Byte>(length >> (8 * i));
    }
    // Every section is still written; an unsaveable value only makes the result false afterwards.
    if (!a.Unsaveable().empty()) {
        error = a.Unsaveable();
        return false;
    }
    return true;
}

bool CheckSections(StateTable table, const Byte* data, std::size_t size, std::vector<Byte>& body,
                   std::string& error) {
    const auto fail = [&](const std::string& why) {
        error = why;
        return false;
    };
    // Where each of the table's sections starts in data (its tag), and how long it is.
    std::vector<std::size_t> at(table.size(), SIZE_MAX);
    std::vector<std::uint32_t> length(table.size(), 0);
    std::size_t pos = 0;
    while (pos < size) {
        if (size - pos < 8) return fail("its last section is cut short");
        std::array<char, 4> tag;
        std::memcpy(tag.data(), data + pos, 4);
        const std::uint32_t n = Get32(data + pos + 4);
        // Sizes are compared with what remains rather than pos + n, so a huge length cannot wrap.
        if (size - pos - 8 < n) return fail("section " + TagText(tag) + " is cut short");
        const StateSection* s = Find(table, data + pos);
        if (!s) return fail("it has an unknown section " + TagText(tag));
        const auto index = static_cast<std::size_t>(s - table.data());
        if (at[index] != SIZE_MAX) return fail("section " + TagText(tag) + " comes twice");
        at[index] = pos;
        length[index] = n;
        pos += 8 + n;
    }
    for (std::size_t i = 0; i < table.size(); ++i)
        if (at[i] == SIZE_MAX) return fail("section " + TagText(table[i].tag) + " is missing");

    // Every section's form first, then what its values mean: a damaged file says so, whatever
    // its values.
    StateArchive a(StateWalk::Check);
    std::string refusal;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // One archive serves all sections: ReadFrom resets the position and StartSection the
        // section's stop, while malformation and the first refusal carry over.
        a.ReadFrom(data + at[i] + 8, length[i]);
        a.StartSection();
        table[i].walk(a);
        // A section that broke a rule stopped reading: its length is not in question.
        if (a.Malformed() || (!a.SectionRefused() && a.Position() != length[i]))
            return fail("section " + TagText(table[i].tag) + " has the wrong length or a bad flag");
    }
    if (!a.Refusal().empty()) return fail(a.Refusal());

    // The body is rebuilt in table order, headers included, whatever order the file had.
    body.clear();
    body.reserve(size);
    for (std::size_t i = 0; i < table.size(); ++i)
        body.insert(body.end(), data + at[i], data + at[i] + 8 + length[i]);
    return true;
}

void WalkSections(StateTable table, const Byte* body, std::size_t size, StateArchive& archive) {
    // Tags absent from the table are skipped by their length.
    for (std::size_t pos = 0; pos + 8 <= size;) {
        const std::uint32_t n = Get32(body + pos + 4);
        if (const StateSection* s = Find(table, body + pos)) {
            archive.ReadFrom(body + pos + 8, n);
            s->walk(archive);
        }
        pos += 8 + n;
    }
}

std::vector<StateField> DescribeSections(StateTable table) {
    std::vector<StateField> fields;
    StateArchive a(StateWalk::Describe);
    for (const StateSection& s : table) {
        // All sections' fields go into one vector, each tagged by DescribeInto with its section.
        a.DescribeInto(&fields, s.tag);
        s.walk(a);
    }
    return fields;
}

} // namespace ravo
