// The file layer every reader and writer goes through: special files neither read nor replaced,
// caps checked before a byte is read, saves that keep the old file whole, its mode, and leave
// no temporary behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "machine/HostFile.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

bool Root() { return ::geteuid() == 0; }

// The special files of a scratch folder a reader or writer meets: made here, never the
// system's own. A device node needs root; without it that case is left out.
struct Special {
    const char* name;
    bool needsRoot;
    void (*make)(const TempDir&, const std::string& path);
};

const Special SpecialFiles[] = {
    {"a pipe", false,
     [](const TempDir&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
    {"a device node", true,
     [](const TempDir&, const std::string& p) {
         ASSERT_EQ(::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 5)), 0); // as /dev/zero
     }},
    {"a folder", false, [](const TempDir&, const std::string& p) { fs::create_directory(p); }},
    {"a link to a pipe", false,
     [](const TempDir& d, const std::string& p) {
         ASSERT_EQ(::mkfifo(d.File("pipe").c_str(), 0666), 0);
         fs::create_symlink(d.File("pipe"), p);
     }},
    {"a link to a device node", true,
     [](const TempDir& d, const std::string& p) {
         ASSERT_EQ(::mknod(d.File("zero").c_str(), S_IFCHR | 0666, ::makedev(1, 5)), 0);
         fs::create_symlink(d.File("zero"), p);
     }},
};

mode_t TypeAt(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST(HostFile, AWriteNeverReplacesWhatIsNotARegularFile) {
    for (const Special& special : SpecialFiles) {
        SCOPED_TRACE(special.name);
        if (special.needsRoot && !Root()) continue;
        TempDir dir;
        const std::string path = dir.File("target");
        special.make(dir, path);
        const mode_t type = TypeAt(path);
        const Byte data[4] = {1, 2, 3, 4};
        std::string error;
        FileFault fault = FileFault::None;
        EXPECT_FALSE(ReplaceFile(path, data, sizeof data, error, &fault));
        EXPECT_EQ(error, path + " exists and is not a regular file");
        EXPECT_EQ(fault, FileFault::NotRegular);
        EXPECT_EQ(TypeAt(path), type) << "still what it was";
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            EXPECT_NE(entry.path().filename().string().front(), '.') << "left " << entry.path();
    }
}

// Every special file is refused at once (a pipe with no writer would wait for ever), and a huge
// file is refused from its size alone.
TEST(HostFile, AReadNeitherWaitsNorBalloons) {
    for (const Special& special : SpecialFiles) {
        SCOPED_TRACE(special.name);
        if (special.needsRoot && !Root()) continue;
        TempDir dir;
        const std::string path = dir.File("source");
        special.make(dir, path);
        std::vector<Byte> bytes;
        std::string error;
        FileFault fault = FileFault::None;
        EXPECT_FALSE(ReadWholeFile(path, 1000, bytes, error, &fault));
        EXPECT_EQ(fault, FileFault::NotRegular);
        EXPECT_NE(error.find(", not a regular file"), std::string::npos) << error;
        Byte prefix[16];
        EXPECT_EQ(ReadFilePrefix(path, prefix, sizeof prefix, error), -1);
    }
    TempDir dir;
    const std::string huge = dir.File("huge");
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{5} << 30), 0); // sparse: no disk space
        ::close(fd);
    }
    std::string text, error;
    FileFault fault = FileFault::None;
    EXPECT_FALSE(ReadWholeFile(huge, 1 << 20, text, error, &fault));
    EXPECT_EQ(fault, FileFault::TooLarge);
    EXPECT_EQ(error, "it is too large (5368709120 bytes, at most 1048576)");
    EXPECT_TRUE(text.empty());

    // The system's own files report no size; they are read to their end, still under the cap.
    if (fs::exists("/proc/self/status")) {
        EXPECT_TRUE(ReadWholeFile("/proc/self/status", 1 << 20, text, error)) << error;
        EXPECT_NE(text.find("Pid:"), std::string::npos);
        EXPECT_FALSE(ReadWholeFile("/proc/self/status", 8, text, error, &fault));
        EXPECT_EQ(fault, FileFault::TooLarge);
    }
    EXPECT_FALSE(ReadWholeFile(dir.File("none"), 10, text, error, &fault));
    EXPECT_EQ(fault, FileFault::Missing);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A replaced file keeps its permission bits; a new one gets 0666 less the umask.
TEST(HostFile, ModesAreKept) {
    TempDir dir;
    const Byte data[3] = {7, 8, 9};
    std::string error;
    for (const mode_t mode : {mode_t{0644}, mode_t{0600}, mode_t{0664}, mode_t{0444}}) {
        SCOPED_TRACE(mode);
        const std::string path = dir.File("kept");
        dir.Write("kept", "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(ReplaceFile(path, data, sizeof data, error)) << error;
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(dir.Read("kept"), std::vector<unsigned char>({7, 8, 9}));
    }
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const mode_t was = ::umask(mask);
        const std::string path = dir.File("new" + std::to_string(mask));
        const bool saved = ReplaceFile(path, data, sizeof data, error);
        ::umask(was);
        ASSERT_TRUE(saved) << error;
        EXPECT_EQ(ModeOf(path), 0666 & ~mask);
    }
}

std::vector<std::string> Hidden(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        if (entry.path().filename().string().front() == '.')
            names.push_back(entry.path().filename().string());
    return names;
}

// A full disk fails the save with its own reason before a byte of the old file changes: beside
// it, and in place in a folder that takes no new files.
TEST(HostFile, AFullDiskNeverCostsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("s.state");
    const std::vector<unsigned char> old(3000, 0x11);
    const std::vector<Byte> bigger(20000, 0x22);
    dir.Write("s.state", old);
    std::string error;
    {
        test::FileSizeLimit full(8192);
        ASSERT_TRUE(full.Active());
        EXPECT_FALSE(ReplaceFile(path, bigger.data(), bigger.size(), error));
    }
    EXPECT_EQ(error, std::strerror(EFBIG));
    EXPECT_EQ(dir.Read("s.state"), old);
    EXPECT_TRUE(Hidden(dir).empty());

    // A folder that takes no new files: its file is overwritten in place, once the space is there.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
    const int result = test::RunUnprivileged([&] {
        std::string why;
        {
            test::FileSizeLimit full(8192);
            if (ReplaceFile(path, bigger.data(), bigger.size(), why)) return 1;
        }
        if (why != std::strerror(EFBIG)) return 2; // not "Permission denied"
        const std::vector<Byte> smaller(100, 0x33);
        if (!ReplaceFile(path, smaller.data(), smaller.size(), why)) return 3;
        return 0;
    });
    ::chmod(dir.Path().c_str(), 0755);
    if (result == 100) GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dir.Read("s.state"), std::vector<unsigned char>(100, 0x33));
}

// What a killed save left is removed by the next save of the same file, but never the temporary
// of a save still running (it holds a lock), nor a file of another name.
TEST(HostFile, StaleTemporariesGoAtTheNextSave) {
    TempDir dir;
    dir.Write(".f.bin.abc123", "stale");
    dir.Write(".f.bin.Live00", "a save in progress");
    dir.Write(".f.bin.toolong1", "not ours");
    dir.Write(".g.bin.abc123", "another file's");
    const int live = ::open(dir.File(".f.bin.Live00").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    const Byte data[1] = {1};
    std::string error;
    ASSERT_TRUE(ReplaceFile(dir.File("f.bin"), data, 1, error)) << error;
    ::close(live);
    std::vector<std::string> left = Hidden(dir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{".f.bin.Live00", ".f.bin.toolong1", ".g.bin.abc123"}));
}

// Saves killed at every moment: the file is always one whole version, and after the next save
// nothing of ours is left beside it.
TEST(HostFile, KillsDuringSavesLeaveNothingBehind) {
    TempDir dir;
    const std::string path = dir.File("s.state");
    const std::vector<Byte> a(1 << 20, 0xAA), b(1 << 20, 0xBB);
    std::string error;
    ASSERT_TRUE(ReplaceFile(path, a.data(), a.size(), error));
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string e;
            for (int i = 0;; ++i) {
                const auto& data = i % 2 ? a : b;
                ReplaceFile(path, data.data(), data.size(), e);
            }
        }
        ::usleep(static_cast<useconds_t>(1000 + round * 700));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::vector<unsigned char> now = dir.Read("s.state");
        ASSERT_EQ(now.size(), a.size());
        ASSERT_TRUE(now == std::vector<unsigned char>(a.size(), 0xAA) ||
                    now == std::vector<unsigned char>(b.size(), 0xBB))
            << "a torn file after round " << round;
    }
    ASSERT_TRUE(ReplaceFile(path, a.data(), a.size(), error));
    EXPECT_TRUE(Hidden(dir).empty());
}

// A link stays a link: the file at its end is replaced, with that file's mode.
TEST(HostFile, ALinkLeadsTheWriteToItsFile) {
    TempDir dir;
    dir.Write("real", "old");
    ASSERT_EQ(::chmod(dir.File("real").c_str(), 0640), 0);
    fs::create_symlink("real", dir.File("link"));
    const Byte data[2] = {'o', 'k'};
    std::string error;
    ASSERT_TRUE(ReplaceFile(dir.File("link"), data, 2, error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir.File("link")));
    EXPECT_EQ(dir.Read("real"), std::vector<unsigned char>({'o', 'k'}));
    EXPECT_EQ(ModeOf(dir.File("real")), 0640u);
}

} // namespace
} // namespace ravo
