// Runs a check in a child process without the right to override file permissions, so that a
// folder or file made read-only with chmod refuses writes even when the tests run as root: the
// child of a root process becomes the user "nobody". The check returns 0 when all is well, or a
// number that tells which of its expectations failed.
#pragma once

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace ravo::test {

inline int RunUnprivileged(const std::function<int()>& check) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        ::_exit(check());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace ravo::test
