// ravo-run (or another of our tools) started as a user's script starts it: a child process in a
// working folder, its arguments passed as they are (no shell in between, so nothing needs
// quoting), standard input empty, standard output and error captured whole. Every end-to-end
// test starts it through here.
//
// The including test program defines RAVO_RUN_EXE, the path of the ravo-run it tests.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef RAVO_RUN_EXE
#error "support/RavoRun.h needs RAVO_RUN_EXE, the path of the ravo-run under test"
#endif

namespace ravo::test {

struct RunOutcome {
    int status = -1; // the exit status; -1 when the program did not exit (a signal) or start
    std::string out, err;
};

// exe (any of our command-line tools) in folder with args.
inline RunOutcome RunTool(const std::string& exe, const std::filesystem::path& folder,
                          const std::vector<std::string>& args) {
    RunOutcome outcome;
    // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
    std::vector<std::string> copies;
    copies.reserve(args.size() + 1);
    copies.push_back(exe);
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string where = folder.string();

    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return outcome;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return outcome;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(outPipe[1], 1) < 0 ||
            ::dup2(errPipe[1], 2) < 0 || ::chdir(where.c_str()) != 0)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        constexpr char failed[] = "cannot start the program\n";
        [[maybe_unused]] const ssize_t said = ::write(2, failed, sizeof failed - 1);
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (pid < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return outcome;
    }

    // Both pipes read as they fill, so that a child writing much to one never waits on the other.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);

    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    return outcome;
}

inline RunOutcome RunRavoRun(const std::filesystem::path& folder,
                             const std::vector<std::string>& args) {
    return RunTool(RAVO_RUN_EXE, folder, args);
}

} // namespace ravo::test
