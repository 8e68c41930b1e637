/*
 * Runs the ravo-asm command line: ParseAsmArgs turns the arguments into options, AssembleFile
 * assembles the source, and AsmToolMain then writes the image, listing, dependency file and symbol
 * file that were asked for. Every requested output path is first resolved through OutputPath, and
 * only after all of them pass does any writing start, with each file replaced whole through
 * WriteWhole. The exit status is 2 for bad arguments, 1 for a source or file error and 0 on
 * success. A listing named "-" goes to out after every file has been written.
 */
#include "tools/ravo-asm/AsmTool.h"

#include <filesystem>
#include <ostream>

#include "debugger/Numbers.h"
#include "machine/Crc32.h"
#include "machine/HostFile.h"

namespace ravo {

namespace {

// Up to four hexadecimal digits, nothing else.
std::optional<Word> ParseAddress(const std::string& text) {
    // The length is checked first, so at most four digits are summed and the value cannot exceed
    // FFFF; "8000" gives 0x8000, while "" and "10000" are refused.
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        const int d = DigitValue(c);
        // A character whose DigitValue is 16 or more is no hexadecimal digit and makes the whole
        // address invalid.
        if (d >= 16) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return static_cast<Word>(value);
}

// Where an output goes: the path itself, or the file a symbolic link there points to, so that
// the link stays. Nothing when something other than a regular file stands there (a device, a
// folder), which a new file must not replace.
std::optional<std::string> OutputPath(const std::string& path, std::ostream& err) {
    // Errors from status land in ec rather than throwing; a path that status cannot find counts as
    // absent and is returned unchanged, to be created.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return path;
    if (!std::filesystem::is_regular_file(status)) {
        err << "ravo-asm: " << path << " exists and is not a regular file\n";
        return std::nullopt;
    }
    // status above follows links, so a regular file found there may be reached through a link;
    // only a link is resolved, so that writing replaces its target and the link itself stays.
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return path;
    const auto target = std::filesystem::canonical(path, ec);
    if (ec) {
        err << "ravo-asm: cannot follow " << path << ": " << ec.message() << "\n";
        return std::nullopt;
    }
    return target.string();
}

bool WriteWhole(const std::string& path, const std::string& what, const Byte* data,
                std::size_t size, std::ostream& err) {
    std::string error;
    // The failure text from ReplaceFile is wrapped with the kind of output, e.g. "cannot write the
    // image ", so the user sees which output failed.
    if (ReplaceFile(path, data, size, error)) return true;
    err << "ravo-asm: " << CannotWriteText(path, error, "cannot write the " + what + " ") << "\n";
    return false;
}

} // namespace

std::optional<AsmRange> ParseRange(const std::string& text) {
    // Splits at the first colon, and both halves must be valid addresses, FIRST at most LAST:
    // "8000:FEFF" gives {0x8000, 0xFEFF}, "1000:1000" covers one byte, and "FEFF:8000" or "8000:"
    // give nothing.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const auto first = ParseAddress(text.substr(0, colon));
    const auto last = ParseAddress(text.substr(colon + 1));
    if (!first || !last || *first > *last) return std::nullopt;
    return AsmRange{*first, *last};
}

std::optional<AsmToolOptions> ParseAsmArgs(const std::vector<std::string>& args, std::string& error,
                                           bool& help) {
    AsmToolOptions o;
    help = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Arguments are taken left to right, so help wins only over problems in the arguments
        // after it; an earlier bad argument has already returned.
        if (a == "-h" || a == "--help") {
            help = true;
            return std::nullopt;
        }
        if (a == "--version") {
            // Everything else given, even a later bad argument, is ignored: the returned options
            // hold only this flag.
            AsmToolOptions only;
            only.version = true;
            return only;
        }
        if (a == "-o" || a == "-l" || a == "--range" || a == "--depfile" || a == "--symbols") {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            const std::string& v = args[++i];
            // For --range the chosen slot is depfile, but it is not touched; the range branch
            // below stores into o.range instead.
            std::string& slot = a == "-o"          ? o.image
                                : a == "-l"        ? o.listing
                                : a == "--symbols" ? o.symbols
                                                   : o.depfile;
            if (a == "--range") {
                o.range = ParseRange(v);
                if (!o.range) {
                    error = "bad range '" + v + "' (FIRST:LAST in hexadecimal, e.g. 8000:FEFF)";
                    return std::nullopt;
                }
            } else if (v.empty() || !slot.empty()) {
                error = v.empty() ? a + " needs a file name" : a + " given twice";
                return std::nullopt;
            } else {
                slot = v;
            }
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option '" + a + "'";
            return std::nullopt;
        } else if (!o.source.empty()) {
            error = "more than one source file ('" + o.source + "', '" + a + "')";
            return std::nullopt;
        } else {
            o.source = a;
        }
    }
    if (o.source.empty()) {
        error = "no source file";
        return std::nullopt;
    }
    // The image is the target the dependency line names, so without -o the line would have nothing
    // to name.
    if (!o.depfile.empty() && o.image.empty()) {
        error = "--depfile names the image's dependencies and needs -o";
        return std::nullopt;
    }
    // Each output is compared with the source and with every output after it, so each pair is
    // tested once; "-" stands for standard output and is skipped as no file.
    const std::string* outputs[] = {&o.image, &o.listing, &o.depfile, &o.symbols};
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        const std::string& out = *outputs[i];
        if (out.empty() || out == "-") continue;
        if (SameFile(out, o.source)) {
            error = "an output would overwrite the source " + o.source;
            return std::nullopt;
        }
        for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
            if (!outputs[j]->empty() && SameFile(out, *outputs[j])) {
                error = "two outputs would be the same file " + out;
                return std::nullopt;
            }
        }
    }
    return o;
}

std::string DepfileText(const std::string& target, const std::vector<std::string>& files) {
    auto escaped = [](const std::string& path) {
        std::string e;
        for (const char c : path) {
            if (c == ' ' || c == '#') e += '\\';
            if (c == '$') e += '$';
            e += c;
        }
        return e;
    };
    std::string text = escaped(target) + ":";
    for (const std::string& f : files) text += " " + escaped(f);
    return text + "\n";
}

std::string AsmUsageText() {
    return "usage: ravo-asm SOURCE [-o IMAGE] [--range FIRST:LAST] [-l LISTING] [--depfile FILE]\n"
           "                [--symbols FILE]\n"
           "       ravo-asm --help | --version\n"
           "  -o IMAGE            write the assembled bytes as a raw image\n"
           "  --range FIRST:LAST  the image covers these addresses (hexadecimal); bytes\n"
           "                      outside are errors, unused ones 0xFF. Without it the image\n"
           "                      runs from the lowest to the highest byte assembled\n"
           "  -l LISTING          write a listing: address, words or bytes, source line\n"
           "                      (\"-l -\" prints it)\n"
           "  --depfile FILE      write the files the image depends on, for make and ninja\n"
           "  --symbols FILE      write a symbol file: every label and symbol with its\n"
           "                      number and kind (code, data or value); with -o also\n"
           "                      the image's CRC-32, which ties the names to it\n"
           "Errors go to stderr as file:line:column: message; then nothing is written.\n";
}

int AsmToolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string error;
    bool help = false;
    const auto options = ParseAsmArgs(args, error, help);
    if (help) {
        out << AsmUsageText();
        return 0;
    }
    if (!options) {
        err << "ravo-asm: " << error << "\n" << AsmUsageText();
        return 2;
    }
    if (options->version) {
        out << "ravo-asm " RAVO_VERSION "\n";
        return 0;
    }

    AsmOptions asmOptions;
    asmOptions.range = options->range;
    asmOptions.listing = !options->listing.empty();
    asmOptions.symbols = !options->symbols.empty();
    const AsmResult result = AssembleFile(options->source, asmOptions);
    // result.errors keeps only the first errors while errorCount counts them all, and the
    // difference is reported on one line; no output is opened after errors.
    if (result.errorCount > 0) {
        for (const AsmError& e : result.errors) err << ErrorText(e) << "\n";
        if (result.errorCount > result.errors.size())
            err << "ravo-asm: " << result.errorCount - result.errors.size()
                << " more errors not shown\n";
        return 1;
    }

    // Both outputs are checked before either is written.
    const bool listingToStdout = options->listing == "-";
    std::optional<std::string> image, listing, depfile;
    // Each optional is set only when its option was given and its path passes OutputPath, so the
    // write steps below run exactly for the outputs that were asked for.
    if (!options->image.empty() && !(image = OutputPath(options->image, err))) return 1;
    if (!options->listing.empty() && !listingToStdout &&
        !(listing = OutputPath(options->listing, err)))
        return 1;
    if (!options->depfile.empty() && !(depfile = OutputPath(options->depfile, err))) return 1;
    std::optional<std::string> symbols;
    if (!options->symbols.empty() && !(symbols = OutputPath(options->symbols, err))) return 1;

    // Files are written in the order image, listing, dependency file, symbol file, and the first
    // failure stops the rest.
    if (image && !WriteWhole(*image, "image", result.image.data(), result.image.size(), err))
        return 1;
    if (listing &&
        !WriteWhole(*listing, "listing", reinterpret_cast<const Byte*>(result.listing.data()),
                    result.listing.size(), err))
        return 1;
    if (depfile) {
        // The dependency target is the image name as typed, not a resolved link target, so it
        // matches the name the build tool asked for.
        const std::string text = DepfileText(options->image, result.files);
        if (!WriteWhole(*depfile, "dependency file", reinterpret_cast<const Byte*>(text.data()),
                        text.size(), err))
            return 1;
    }
    if (symbols) {
        // Written with -o, the file names the image it belongs to, so that a debugger never
        // puts these names on another program's code.
        std::optional<std::uint32_t> crc;
        // The CRC covers the same bytes written as the image, seeded with 0; without an image crc
        // stays empty and SymbolsText gets no CRC.
        if (image) crc = Crc32(0, result.image.data(), result.image.size());
        const std::string text = SymbolsText(result.symbols, crc);
        if (!WriteWhole(*symbols, "symbol file", reinterpret_cast<const Byte*>(text.data()),
                        text.size(), err))
            return 1;
    }
    // This is printed last, so a listing on standard output appears only once every file has been
    // written.
    if (listingToStdout) out << result.listing;
    return 0;
}

} // namespace ravo
