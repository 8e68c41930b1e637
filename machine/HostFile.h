// Whole-file reads and writes of the host, for the images the machine loads at start-up and the
// ones it writes whole (a saved ROM image, the clock image).
#pragma once

#include <cstddef>
#include <string>

#include "machine/Types.h"

namespace ravo {

// A regular file (or a link to one) exists at path. Folders and other special files do not count.
bool FileExists(const std::string& path);

// Reads up to max bytes from the start of the file into dest. Returns the count read, or -1 when
// the file cannot be opened or read (error then holds the system's reason).
long ReadFilePrefix(const std::string& path, Byte* dest, std::size_t max, std::string& error);

// Writes size bytes as the whole new content of path, without ever leaving a half-written file
// where a whole one stood: the bytes go to a new file beside it, which then replaces it. On
// failure the old file is untouched, no stray file is left, and error holds the reason.
// A symbolic link stays: the file it leads to is replaced (or made). In a folder that takes no
// new files, an existing file that can be written is overwritten in place instead, which cannot
// promise the whole-or-nothing.
bool ReplaceFile(const std::string& path, const Byte* data, std::size_t size, std::string& error);

} // namespace ravo
