// Runs part of a test as the unprivileged user and group 65534, for what a
// user without rights to a file sees when the tests run as root (who is not
// bound by file permissions).
#pragma once

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace test_files {

inline constexpr uid_t unprivileged_id = 65534;

// Drops this process's groups and ids to unprivileged_id; false (with a line
// on standard error) when that cannot be done.
inline bool become_unprivileged() {
    if (::setgroups(0, nullptr) == 0 && ::setgid(unprivileged_id) == 0 &&
        ::setuid(unprivileged_id) == 0 && ::getuid() == unprivileged_id)
        return true;
    std::fprintf(stderr, "the test cannot become user %d: %s\n", int(unprivileged_id),
                 std::strerror(errno));
    return false;
}

// Runs body in a child process that has dropped its groups and ids to
// unprivileged_id first; the child's failures are printed by it and make the
// test fail here. Only root can do this.
template <class Body> void run_unprivileged(Body body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << "fork failed";
    if (pid == 0) {
        if (!become_unprivileged()) ::_exit(125);
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged part ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged part failed (see above)";
}

} // namespace test_files
