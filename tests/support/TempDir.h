// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ravo::test {

// Owns one scratch folder made by mkdtemp; copying is deleted so only one object ever removes it.
class TempDir {
  public:
    // mkdtemp overwrites the six trailing X's inside the string's own buffer, so pattern must stay
    // writable; on failure the constructor throws and no object exists without a folder.
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ravo-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Only joins name to the folder; the file need not exist.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

    // The temporary stream is destroyed at the end of the statement, so the file is closed and
    // flushed before Write returns.
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(File(name), std::ios::binary) << text;
    }
    void Write(const std::string& name, const std::vector<unsigned char>& bytes) const {
        std::ofstream(File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<unsigned char> Read(const std::string& name) const {
        // If the file cannot be opened, the stream reads nothing and Read returns an empty vector.
        std::ifstream in(File(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    std::filesystem::path path_;
};

} // namespace ravo::test
