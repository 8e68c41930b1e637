// Whole-file reads and writes of the host: the one place where the program opens a file of the
// folder to read it whole or to replace it. Every reader and writer goes through here, so that
// none of them waits on a pipe, reads a device without end, or replaces what is not a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/Types.h"

namespace ravo {

// Why a file could not be read or written, for a caller that answers each case its own way.
enum class FileFault {
    None,
    Missing,    // nothing at the path (or a dangling link)
    NotRegular, // a folder, a pipe, a device or a socket
    TooLarge,   // larger than the reader's cap
    Failed,     // the system refused (error holds its reason)
};

// A regular file (or a link to one) exists at path. Folders and other special files do not count.
bool FileExists(const std::string& path);

// Both paths are one, or lead to one file (through links, or as two names of it).
bool SameFile(const std::string& a, const std::string& b);

// Opens a regular file for reading (or with flags O_RDWR) without ever waiting: what is not a
// regular file is refused before it is opened and checked again on the open descriptor, so that
// neither a pipe nor a device is read. Returns the descriptor, or -1 with error and fault set.
int OpenRegularFile(const std::string& path, int flags, std::string& error, FileFault& fault);

// Reads up to max bytes from the start of the file into dest. Returns the count read, or -1 when
// the file cannot be opened or read (error then holds the reason; a special file is refused).
long ReadFilePrefix(const std::string& path, Byte* dest, std::size_t max, std::string& error);

// Reads a whole regular file of at most cap bytes. Its size is checked before a byte is read, so
// a huge or endless file costs nothing. On failure bytes is empty and error says why in words
// for a person ("it is a folder, not a regular file", "it is 5368709120 bytes, more than ...").
bool ReadWholeFile(const std::string& path, std::size_t cap, std::vector<Byte>& bytes,
                   std::string& error, FileFault* fault = nullptr);
bool ReadWholeFile(const std::string& path, std::size_t cap, std::string& text, std::string& error,
                   FileFault* fault = nullptr);

// The message of a write refused because a special file stands at path (or at the end of its
// links): a device or a pipe is never ours to replace.
std::string NotRegularMessage(const std::string& path);

// A failed write of path as a person reads it: "cannot write PATH: REASON" (with the lead given),
// or the refusal of a special file as it stands.
std::string CannotWriteText(const std::string& path, const std::string& error,
                            const std::string& lead = "cannot write ");

// Writes size bytes as the whole new content of path, without ever leaving a half-written file
// where a whole one stood:
// - only a regular file is replaced (through its links: the link stays); a folder, device or pipe
//   there is refused with NotRegularMessage and fault NotRegular;
// - space for the whole file is reserved before a byte is written, so a full disk fails the save
//   with its own reason and the old file stays whole;
// - the bytes go to a new file beside it (unnamed where the file system allows), which is flushed
//   and renamed over the old one, and the folder is flushed after the rename;
// - the new file keeps the old one's permission bits, or gets 0666 less the umask;
// - temporary files that an earlier save killed half way left behind are removed.
// In a folder that takes no new files, an existing file is overwritten in place once its whole
// size is reserved: a failure then still leaves the old content whole, but a power loss half way
// cannot promise the whole-or-nothing. On failure error holds the reason.
bool ReplaceFile(const std::string& path, const Byte* data, std::size_t size, std::string& error,
                 FileFault* fault = nullptr);

} // namespace ravo
