// ravo-dis: images back to source that assembles to the same bytes (our firmware, random
// images, every word as code and as data), the names it takes and renames, and its command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <iterator>
#include <cstring>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "tools/ravo-asm/FileAsm.h"
#include "tools/ravo-dis/Dis.h"

namespace ravo {
namespace {

std::vector<Byte> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The source assembles over the image's range to exactly the image.
void ExpectRoundTrip(const std::vector<Byte>& image, Word org, const std::string& source) {
    AsmOptions options;
    options.range = AsmRange{org, static_cast<Word>(org + image.size() - 1)};
    const AsmResult result = AssembleText(source, "dis.s", options);
    EXPECT_EQ(source.find("the image is written as data"), std::string::npos) << "gave up on code";
    ASSERT_EQ(result.errorCount, 0u) << (result.errors.empty() ? "" : ErrorText(result.errors[0]));
    ASSERT_EQ(result.image.size(), image.size());
    for (std::size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(result.image[i], image[i]) << "at " << std::hex << org + i;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST(Dis, OurFirmwareComesBackWithItsNames) {
    const std::vector<Byte> rom = ReadBytes(RAVO_ROM_IMAGE);
    ASSERT_EQ(rom.size(), 0x7F00u);
    std::string error;
    const auto symbols = ReadSymbolFile(RAVO_ROM_SYMBOLS, error);
    ASSERT_TRUE(symbols) << error;

    DisOptions options;
    options.org = 0x8000;
    options.symbols = *symbols;
    const std::string source = DisassembleImage(rom, options);
    ExpectRoundTrip(rom, 0x8000, source);
    const std::string& named = source;

    // Every code name of the firmware labels a line, and calls go to names.
    for (const Symbol& s : *symbols) {
        if (s.Code() && s.address >= 0x8000 && AsmTakesName(s.name)) {
            EXPECT_NE(source.find("\n" + s.name + ":\n"), std::string::npos) << s.name;
        }
    }
    EXPECT_GT(Count(source, "jsr pc,"), 20u);
    EXPECT_EQ(source.find("jsr pc,8"), std::string::npos) << "a call without its name";

    // Without names the code is still found from the reset address.
    const std::string plain = DisassembleImage(rom, {0x8000, {}, {}, "rom.bin"});
    ExpectRoundTrip(rom, 0x8000, plain);
    EXPECT_GT(Count(plain, "jsr pc,L"), 20u);

    // The handlers are reached only through the vector table the start-up copies: with the
    // table named, each comes out as code.
    const auto find = [&](const char* name) {
        for (const Symbol& s : *symbols)
            if (s.name == name) return s.address;
        ADD_FAILURE() << name;
        return Word{0};
    };
    // The firmware's variables are data, its constants values (shown nowhere as addresses).
    const auto kind = [&](const char* name) {
        for (const Symbol& s : *symbols)
            if (s.name == name) return s.kind;
        ADD_FAILURE() << name;
        return SymbolKind::Code;
    };
    for (const char* name : {"Cursor", "Line"}) EXPECT_EQ(kind(name), SymbolKind::Data) << name;
    for (const char* name : {"MsgRow", "CmdWrite", "LineMax"})
        EXPECT_EQ(kind(name), SymbolKind::Value) << name;

    const Word table = find("Vectors");
    const DisRange range{table, static_cast<Word>(find("KeyTable") - 1)};
    const std::string tabled = DisassembleImage(rom, {0x8000, {}, {}, "rom.bin", {range}});
    ExpectRoundTrip(rom, 0x8000, tabled);
    const auto codeAt = [](const std::string& source, Word a) {
        char label[16];
        std::snprintf(label, sizeof label, "\nL%04X:\n", a);
        const std::size_t at = source.find(label);
        if (at == std::string::npos) return false;
        const std::size_t line = at + std::strlen(label);
        return source.compare(line, 9, "        .") != 0;
    };
    for (const char* handler : {"Fault", "Ignore", "ClockIsr", "KeyIsr"}) {
        SCOPED_TRACE(handler);
        EXPECT_FALSE(codeAt(plain, find(handler)));
        EXPECT_TRUE(codeAt(tabled, find(handler)));
    }
    // One number style: no immediate that reads as a name, no padded index word (the source
    // without names, where every operand is a number or a label L...).
    for (const std::string* source : {&plain, &tabled}) {
        EXPECT_FALSE(std::regex_search(*source, std::regex("#[A-F]")));
        EXPECT_FALSE(std::regex_search(*source, std::regex("[ ,@#]00[0-9A-F]*\\(")));
    }
}

// --xref: above each label, the instructions followed that refer to it; the source is the same
// program.
TEST(Dis, CrossReferencesStandAboveTheLabels) {
    // 8000 jsr pc,@#8010; 8004 inc @#800E; 8008 tst @#800E; 800C br 8004; 800E a counter;
    // 8010 rts pc.
    const Word words[] = {0x09DF, 0x8010, 0x0A9F, 0x800E, 0x0BDF, 0x800E, 0x01FB, 0x0000, 0x0087};
    std::vector<Byte> image;
    for (const Word w : words) image.insert(image.end(), {static_cast<Byte>(w), static_cast<Byte>(w >> 8)});
    DisOptions options;
    options.org = 0x8000;
    options.entries = {0x8000};
    options.symbols = {{"Counter", 0x800E, SymbolKind::Data}};
    const std::string plain = DisassembleImage(image, options);
    options.xref = true;
    const std::string source = DisassembleImage(image, options);
    ExpectRoundTrip(image, 0x8000, source);
    for (const char* above : {"; jumped to from 800C\nL8004:\n",
                              "; read at 8008\n; written at 8004\nCounter:\n",
                              "; called from 8000\nL8010:\n"})
        EXPECT_NE(source.find(above), std::string::npos) << above << "\n" << source;
    EXPECT_EQ(plain.find("; called from"), std::string::npos);
    // Nothing else differs.
    std::string without;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("; called", 0) && line.rfind("; jumped", 0) && line.rfind("; read", 0) &&
            line.rfind("; written", 0))
            without += line + "\n";
    EXPECT_EQ(without, plain);
}

TEST(Dis, RandomImagesComeBack) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<Byte> image(0x7F00);
        for (Byte& b : image) b = static_cast<Byte>(random());
        DisOptions options;
        options.org = 0x8000;
        for (int i = 0; i < 64; ++i)
            options.entries.push_back(static_cast<Word>(0x8000 + random() % 0x7F00));
        // Names of every kind, also ones ravo-asm does not take, and one at an odd address.
        using enum SymbolKind;
        options.symbols = {{"r3", 0x8100, Code},       {"face", 0x8200, Code},
                           {"a.b", 0x8300, Data},      {"$x", 0x8301, Data},
                           {"Outside", 0x1234, Data},  {"L8400", 0x8500, Code},
                           {"Twelve", 0x8400, Value}};
        const std::string source = DisassembleImage(image, options);
        ExpectRoundTrip(image, 0x8000, source);
        EXPECT_GT(Count(source, "        .word"), 10u);
    }
}

// Each word w stands as an instruction, with two words after it for its operands; the images
// together hold all 65536.
TEST(Dis, EveryWordAsCodeComesBack) {
    constexpr std::size_t PerImage = 0xFFF0 / 6;
    for (std::uint32_t first = 0; first < 0x10000; first += PerImage) {
        SCOPED_TRACE(first);
        std::vector<Byte> image;
        DisOptions options;
        options.org = 0;
        for (std::uint32_t w = first; w < first + PerImage && w < 0x10000; ++w) {
            options.entries.push_back(static_cast<Word>(image.size()));
            for (const std::uint32_t word : {w, 0x1234u, w ^ 0xFFFFu}) {
                image.push_back(static_cast<Byte>(word));
                image.push_back(static_cast<Byte>(word >> 8));
            }
        }
        ExpectRoundTrip(image, 0, DisassembleImage(image, options));
    }
}

TEST(Dis, EveryWordAsDataComesBack) {
    constexpr std::uint32_t PerImage = 0x7800; // words, below the reset address
    for (std::uint32_t first = 0; first < 0x10000; first += PerImage) {
        SCOPED_TRACE(first);
        std::vector<Byte> image;
        for (std::uint32_t w = first; w < first + PerImage && w < 0x10000; ++w) {
            image.push_back(static_cast<Byte>(w));
            image.push_back(static_cast<Byte>(w >> 8));
        }
        // Above the vectors, which would lead into code, and below the reset address.
        const std::string source = DisassembleImage(image, {0x100, {}, {}, ""});
        ExpectRoundTrip(image, 0x100, source);
        EXPECT_EQ(Count(source, "\n        .word ") + Count(source, "\n        .ascii ") + 4,
                  Count(source, "\n"))
            << "all data";
    }
}

// 46 bytes of FF, then b.
std::vector<Byte> BlankThen(Byte b) {
    std::vector<Byte> image(46, 0xFF);
    image.push_back(b);
    return image;
}

// Small images that show the corners: what runs off the end, an odd size, a name inside an
// instruction, text, and blank runs.
// 0x110 bytes from 0: vector 04 holds 0100, where clr r0; rti stands; the rest is 0.
std::vector<Byte> VectorImage() {
    std::vector<Byte> image(0x110, 0);
    image[0x04] = 0x00;
    image[0x05] = 0x01;
    image[0x100] = 0x00;
    image[0x101] = 0x0A;
    image[0x102] = 0x02;
    return image;
}

TEST(Dis, CornersComeBack) {
    struct Case {
        const char* what;
        Word org;
        std::vector<Byte> image;
        std::vector<Word> entries;
        std::vector<Symbol> symbols;
        std::vector<const char*> expected; // texts the source must hold
        std::vector<DisRange> tables = {};
    } cases[] = {
        {"operands run off the end", 0x8000, {0xC0, 0x15}, {0x8000}, {}, {".word 15C0"}},
        {"odd size", 0x8000, {0x00, 0x0A, 0x00, 0x00, 0x7F}, {0x8000}, {}, {"clr r0", ".byte 7F"}},
        {"odd entry and entry outside", 0x8000, {0x00, 0x0A}, {0x8001, 0x2000}, {}, {}},
        {"name inside an instruction",
         0x8000,
         {0xC0, 0x15, 0x34, 0x12, 0x87, 0x00},
         {0x8000},
         {{"Inside", 0x8002, SymbolKind::Data}, {"Start", 0x8000, SymbolKind::Code}},
         {"Inside = 8002", "Start:", "rts pc"}},
        {"branch to itself and a call by name",
         0x8000,
         {0xFF, 0x01, 0xF7, 0x09, 0xFA, 0xFF},
         {0x8000, 0x8002},
         {{"Here", 0x8000, SymbolKind::Data}},
         {"br Here", "jsr pc,Here"}},
        {"a word whose text gives another word",
         0x8000,
         {0x08, 0x00, 0x87, 0x00},
         {0x8000},
         {},
         {".word 8                         ; 8000  go (does not assemble back)"}},
        {"text", 0x8000, {'H', 'e', 'l', 'l', 'o', 0}, {}, {}, {".ascii \"Hello\"", ".byte 0"}},
        {"text with a quote and a backslash",
         0x8001,
         {'a', '"', 'b', 'c', 'd', 'e', '\\', 'f', 'g', 'h', 'i', 'j'},
         {},
         {},
         {".byte 61", ".ascii \"fghij\""}},
        // Numbers one way: a 0 before a leading letter, in immediates, index words and data.
        {"one number style",
         0x8000,
         {0xC0, 0x15, 0x0B, 0x00, 0x42, 0x1C, 0x0B, 0x00, 0x87, 0x00, 0xAB, 0x00},
         {0x8000},
         {},
         {"mov #0B,r0", "mov 0B(r1),r2", ".word 0AB"}},
        // A handler reached only through its vector (04 holds 0100).
        {"vectors",
         0x0000,
         VectorImage(),
         {},
         {},
         {"L0100:", "clr r0", "rti"}},
        // Handlers reached only through a table of their addresses at 8000.
        {"table",
         0x8000,
         {0x06, 0x80, 0x0A, 0x80, 0x00, 0x00, 0x00, 0x0A, 0x87, 0x00, 0x81, 0x0A, 0x87, 0x00},
         {},
         {},
         {"L8006:", "clr r0", "L800A:", "inc r1", "rts pc"},
         {{0x8000, 0x8003}}},
        {"blank run at the end",
         0x8000,
         std::vector<Byte>(100, 0xFF),
         {},
         {},
         {".blkb", ".byte 0FF"}},
        {"blank run before the last byte",
         0x8000,
         BlankThen(0xFA),
         {},
         {},
         {".blkb 2E", ".byte 0FA"}},
        {"top of the address space",
         0xFFF8,
         {0x00, 0x0A, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x0A},
         {0xFFF8},
         {},
         {"clr r0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source =
            DisassembleImage(c.image, {c.org, c.entries, c.symbols, "", c.tables});
        ExpectRoundTrip(c.image, c.org, source);
        for (const char* e : c.expected)
            EXPECT_NE(source.find(e), std::string::npos) << e << "\n" << source;
    }
}

TEST(Dis, NamesRavoAsmTakes) {
    const std::pair<const char*, bool> cases[] = {
        {"PutChar", true}, {"_x", true},   {"L8000", true}, {"face", false},   {"r0", false},
        {"SP", false},     {"a.b", false}, {"$x", false},   {"9lives", false}, {"", false},
    };
    for (const auto& [name, taken] : cases) EXPECT_EQ(AsmTakesName(name), taken) << name;
}

TEST(Dis, CommandWritesSourceAndRefusesBadArguments) {
    test::TempDir dir;
    dir.Write("img.bin", std::vector<unsigned char>{0x00, 0x0A, 0x87, 0x00});
    dir.Write("a.sym", std::string("; ravo symbols 1\nStart 8000 code\n"));
    std::ostringstream out, err;
    EXPECT_EQ(DisToolMain({dir.File("img.bin"), "--org", "8000", "--symbols", dir.File("a.sym"),
                           "-o", dir.File("img.s")},
                          out, err),
              0)
        << err.str();
    const auto text = dir.Read("img.s");
    const std::string source(text.begin(), text.end());
    EXPECT_NE(source.find("Start:\n        clr r0"), std::string::npos) << source;

    const std::vector<std::string> bad[] = {
        {dir.File("img.bin")},                  // no --org
        {dir.File("img.bin"), "--org", "G000"}, // not hexadecimal
        {"--org", "8000"},                      // no image
        {dir.File("img.bin"), "--org", "8000", "--entry", "Nowhere"},
        {dir.File("img.bin"), "--org", "8000", "--bogus"},
        {dir.File("img.bin"), "--org", "8000", "--table", "8000"},
        {dir.File("img.bin"), "--org", "8000", "--table", "8004-8000"},
        {dir.File("img.bin"), "--org", "8000", "--table", "8000-"},
    };
    for (const auto& args : bad) EXPECT_EQ(DisToolMain(args, out, err), 2) << args.back();
    EXPECT_EQ(DisToolMain({dir.File("img.bin"), "--org", "FFFE"}, out, err), 1); // does not fit
    EXPECT_EQ(DisToolMain({dir.File("none.bin"), "--org", "8000"}, out, err), 1);
    dir.Write("bad.sym", std::string("; ravo symbols 1\nx\n"));
    EXPECT_EQ(DisToolMain({dir.File("img.bin"), "--org", "8000", "--symbols", dir.File("bad.sym")},
                          out, err),
              1);

    std::ostringstream version;
    EXPECT_EQ(DisToolMain({"--version"}, version, err), 0);
    EXPECT_EQ(version.str(), "ravo-dis " RAVO_VERSION "\n");
}

// Inputs that are not files, or far too large, are refused at once with one message and status
// 1 (no waiting on a pipe, no reading /dev/zero for ever, no abort on a folder); an output that
// is not a regular file, or that is an input, is never written.
TEST(Dis, SpecialInputsAndOutputsAreRefused) {
    test::TempDir dir;
    const std::vector<unsigned char> image = {0x00, 0x0A, 0x87, 0x00};
    dir.Write("img.bin", image);
    dir.Write("a.sym", std::string("; ravo symbols 1\nStart 8000 code\n"));
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.File("zero"));
    std::filesystem::create_directory(dir.File("folder"));
    dir.Write("huge", "");
    std::filesystem::resize_file(dir.File("huge"), std::uint64_t{5} << 30);
    struct Case {
        const char* name;
        std::string message; // after "ravo-dis: " and the path
    };
    const Case cases[] = {
        {"pipe", ": it is a pipe, not a regular file"},
        {"zero", ": it is a device, not a regular file"},
        {"folder", ": it is a folder, not a regular file"},
        {"huge", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        std::ostringstream out, err;
        EXPECT_EQ(DisToolMain({path, "--org", "8000"}, out, err), 1);
        if (c.message.empty())
            EXPECT_EQ(err.str(), "ravo-dis: " + path +
                                     " is larger than the address space (65536 bytes)\n");
        else
            EXPECT_EQ(err.str(), "ravo-dis: cannot read " + path + c.message + "\n");
        std::ostringstream out2, err2;
        EXPECT_EQ(DisToolMain({dir.File("img.bin"), "--org", "8000", "--symbols", path}, out2, err2),
                  1);
        EXPECT_EQ(err2.str().rfind("ravo-dis: " + path + ": it is ", 0), 0u) << err2.str();
    }
    // Outputs: a pipe or a device is never replaced; the image and a symbol file never
    // overwritten, also through a link.
    std::filesystem::create_symlink("img.bin", dir.File("img-link"));
    for (const char* name : {"pipe", "zero", "folder"}) {
        SCOPED_TRACE(name);
        std::ostringstream out, err;
        EXPECT_EQ(DisToolMain({dir.File("img.bin"), "--org", "8000", "-o", dir.File(name)}, out, err),
                  1);
        EXPECT_EQ(err.str(), "ravo-dis: " + dir.File(name) + " exists and is not a regular file\n");
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("pipe")));
    for (const char* name : {"img.bin", "img-link", "a.sym"}) {
        SCOPED_TRACE(name);
        std::ostringstream out, err;
        EXPECT_EQ(DisToolMain({dir.File("img.bin"), "--org", "8000", "--symbols", dir.File("a.sym"),
                               "-o", dir.File(name)},
                              out, err),
                  2);
        EXPECT_NE(err.str().find("is an input"), std::string::npos) << err.str();
    }
    EXPECT_EQ(dir.Read("img.bin"), image);
}

} // namespace
} // namespace ravo
