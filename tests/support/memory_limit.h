// Running out of memory on purpose: a step run in a forked child whose
// address space is limited to what it has mapped plus a margin, and a large
// mesh to run out of memory on.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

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
};

// Bytes of address space a process (this one when pid is 0) has mapped.
inline size_t mapped_bytes(pid_t pid = 0)
{
    unsigned long pages = 0;
    const std::string statm = pid ? "/proc/" + std::to_string(pid) + "/statm" : "/proc/self/statm";
    if (FILE *f = std::fopen(statm.c_str(), "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
}

// Runs step in a forked child, its standard output and error in files; the
// value step returns is the child's exit status; an exception that escapes
// it aborts the child.  The child ends with _exit, so that nothing the
// parent set up (an X connection, temporary folders) is closed, flushed or
// removed by it.
inline LimitedRun run_in_child(const std::function<int()> &step)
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

// run_in_child with the child's address space allowed to grow by margin
// bytes past what it has mapped at the start.
inline LimitedRun run_with_address_limit(size_t margin, const std::function<int()> &step)
{
    return run_in_child([&] {
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = mapped_bytes() + margin;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 121;
        return step();
    });
}

// While one lives, this process short of memory: every free block of 256
// bytes or more that its heap holds (what earlier steps freed) taken, and
// its soft address-space limit margin bytes past what it then has mapped,
// so that what comes next needs room of its own, as in a process whose
// heap is full.  Only the soft limit moves, so that it goes back.
class ShortOfMemory {
public:
    explicit ShortOfMemory(size_t margin = 0)
    {
        getrlimit(RLIMIT_AS, &saved_);
        taken_.reserve(size_t(1) << 22);
        limit_soft(mapped_bytes());
        for (size_t size : {size_t(1) << 20, size_t(64) << 10, size_t(4) << 10, size_t(256)})
            while (taken_.size() < taken_.capacity()) {
                void *p = std::malloc(size);
                if (!p)
                    break;
                taken_.push_back(p);
            }
        limit_soft(mapped_bytes() + margin);
    }
    ~ShortOfMemory()
    {
        for (void *p : taken_)
            std::free(p);
        setrlimit(RLIMIT_AS, &saved_);
    }
    ShortOfMemory(const ShortOfMemory &) = delete;
    ShortOfMemory &operator=(const ShortOfMemory &) = delete;

private:
    void limit_soft(size_t bytes)
    {
        struct rlimit limit = saved_;
        limit.rlim_cur = std::min<rlim_t>(rlim_t(bytes), saved_.rlim_max);
        setrlimit(RLIMIT_AS, &limit);
    }
    struct rlimit saved_;
    std::vector<void *> taken_;
};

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
        EXPECT_EQ(count_of(run.err, "Out of memory.\n"), 1) << run.err;
        if (count_of(run.err, "Error reading file [" + mesh_path + "].\n"))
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
