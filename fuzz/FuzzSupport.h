// What the fuzz programs share: a failed check that libFuzzer records as a crash (with the input
// that caused it), CR LF line ends, a sink for the host's messages, a private scratch folder for the files a
// target may touch, and a reader that takes little-endian fields from the front of an input.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Types.h"

namespace ravo::fuzz {

// A broken invariant: printed, then abort(), which libFuzzer reports as a crash and saves the
// input for.
[[noreturn]] [[gnu::format(printf, 1, 2)]] inline void Fail(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("fuzz check failed: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

// The text with every line end made CR LF, as a file written on another system holds it.
inline std::string WithCrLf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Where the host's message boxes go while a target runs: the inputs make plenty of them.
inline void Quiet(const std::string&, const std::string&) {}

// A fresh folder for the whole run of a fuzz program, so that nothing the inputs make the code
// under test read or write lies anywhere else. It lies in memory (/dev/shm) where the system has
// such a folder, otherwise under the temporary folder: the targets write files for every input,
// and on a busy disk a file's close can wait a long time. Removed at a normal exit; a crash
// leaves it behind for a look.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "ravo-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(std::string_view name) const { return (path_ / name).string(); }

    void Write(std::string_view name, std::string_view bytes) const {
        Write(name, reinterpret_cast<const Byte*>(bytes.data()), bytes.size());
    }
    // Always a new file: an old one cut to nothing and written again is pushed to the disk when
    // it is closed, by some file systems.
    void Write(std::string_view name, const Byte* bytes, std::size_t size) const {
        Remove(name);
        std::ofstream(File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    }
    // The whole file, read in one go; empty when it is missing.
    std::vector<Byte> Read(std::string_view name) const {
        std::error_code ec;
        const auto size = std::filesystem::file_size(File(name), ec);
        std::vector<Byte> bytes(ec ? 0 : size);
        std::ifstream(File(name), std::ios::binary)
            .read(reinterpret_cast<char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }
    void Remove(std::string_view name) const {
        std::error_code ec;
        std::filesystem::remove(File(name), ec);
    }

  private:
    std::filesystem::path path_;
};

// Fields from the front of an input; whatever lies past its end reads as 0, so every input,
// however short, means something.
class InputReader {
  public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    Byte Byte8() { return pos_ < size_ ? data_[pos_++] : Byte{0}; }
    Word Word16() {
        const Byte low = Byte8();
        return static_cast<Word>(low | Byte8() << 8);
    }
    bool AtEnd() const { return pos_ >= size_; }

    // The bytes not read yet.
    const std::uint8_t* Rest() const { return data_ + (pos_ < size_ ? pos_ : size_); }
    std::size_t RestSize() const { return pos_ < size_ ? size_ - pos_ : 0; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace ravo::fuzz
