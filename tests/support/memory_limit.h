// Running out of memory on purpose: a step run in a forked child whose
// address space is limited to what it has mapped plus a margin, and a large
// mesh to run out of memory on.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

// AddressSanitizer reserves terabytes of shadow memory at start-up: under an
// address-space limit nothing works at all.
#if defined(__SANITIZE_ADDRESS__)
#define VEXLOR_ADDRESS_LIMIT_OR_SKIP()                                                             \
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit; the release "       \
                    "build runs this test"
#else
#define VEXLOR_ADDRESS_LIMIT_OR_SKIP() static_cast<void>(0)
#endif

namespace vexlor_test {

// What a limited child did.
struct LimitedRun {
    int status = -1; // as waitpid gave it
    std::string out; // its standard output
    std::string err; // its standard error
    bool exited() const { return WIFEXITED(status); }
    int code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    // How often text appears in err.
    int count_in_err(const std::string &text) const
    {
        int n = 0;
        for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
            n++;
        return n;
    }
};

// Bytes of address space this process has mapped.
inline size_t mapped_bytes()
{
    unsigned long pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
}

// Runs step in a forked child whose address space may grow by margin bytes
// past what it has mapped at the start; the value step returns is the
// child's exit status; an exception that escapes it aborts the child.  The
// child ends with _exit, so that nothing the parent set up (an X
// connection, temporary folders) is closed, flushed or removed by it.
inline LimitedRun run_with_address_limit(size_t margin, const std::function<int()> &step)
{
    LimitedRun run;
    const std::string dir = temp_dir();
    const std::string out = dir + "/out", err = dir + "/err";
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(120);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = mapped_bytes() + margin;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(121);
        // An exception that escapes the step ends the child as it would end
        // the program (std::terminate), rather than unwinding into the test.
        int code = [&]() noexcept { return step(); }();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(code);
    }
    if (pid > 0)
        waitpid(pid, &run.status, 0);
    run.out = read_file(out);
    run.err = read_file(err);
    return run;
}

// Where the loads of a sweep of address limits ended: complete, or out of
// memory in the reader or in what is made from the mesh once read.  A
// sweep should see all three.
struct LoadOutcomes {
    int in_reader = 0, after_reader = 0, complete = 0;

    // Counts run, a load of mesh_path that completed when loaded; a failed
    // one must have said "Out of memory." once.
    void count(const LimitedRun &run, bool loaded, const std::string &mesh_path)
    {
        if (loaded) {
            EXPECT_EQ(run.err, "");
            complete++;
            return;
        }
        EXPECT_EQ(run.count_in_err("Out of memory.\n"), 1) << run.err;
        if (run.count_in_err("Error reading file [" + mesh_path + "].\n"))
            in_reader++;
        else
            after_reader++;
    }
    void expect_every_kind() const
    {
        EXPECT_GT(in_reader, 0);
        EXPECT_GT(after_reader, 0);
        EXPECT_GT(complete, 0);
    }
};

} // namespace vexlor_test
