// A recorder of the mesh library's printers, for tests that check what a
// call says.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/trimesh.h"

namespace vexlor_test {

// A fixture base that keeps the library's progress messages quiet for the
// test's duration (Base: ::testing::Test or a TestWithParam).
template <class Base = ::testing::Test>
class QuietTest : public Base {
protected:
    void SetUp() override { TriMesh::set_verbosity(0); }
    void TearDown() override { TriMesh::set_verbosity(1); }
};

// Records TriMesh::dprintf messages (and, when asked, error_printf ones too)
// while alive, with verbosity on.  On destruction it hands back the printers
// it found; outside any other recorder that also means verbosity 1 again.
// Recorders share one record: a nested one starts it afresh.
class MessageLog {
public:
    enum Printers { progress, progress_and_errors };

    explicit MessageLog(Printers which = progress)
        : which_(which), dprintf_hook_(TriMesh::dprintf_hook), error_hook_(TriMesh::error_hook),
          verbosity_(TriMesh::verbosity)
    {
        clear();
        TriMesh::set_verbosity(1);
        TriMesh::set_dprintf_hook(record);
        if (which_ == progress_and_errors)
            TriMesh::set_error_hook(record_error);
    }
    ~MessageLog()
    {
        TriMesh::set_dprintf_hook(dprintf_hook_);
        if (which_ == progress_and_errors)
            TriMesh::set_error_hook(error_hook_);
        TriMesh::set_verbosity(dprintf_hook_ ? verbosity_ : 1);
    }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    // The messages so far, one per call, in the order printed.
    const std::vector<std::string> &messages() const { return shared().messages; }
    // The messages so far, and then forgets them.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(shared().messages);
        shared().errors.clear();
        return out;
    }
    // Everything printed so far, as standard error would show it.
    std::string all() const
    {
        std::string text;
        for (const std::string &m : messages())
            text += m;
        return text;
    }
    // Only what went through the error printer.
    std::string errors() const { return shared().errors; }
    void clear()
    {
        shared().messages.clear();
        shared().errors.clear();
    }

private:
    struct Record {
        std::vector<std::string> messages;
        std::string errors;
    };

    Printers which_;
    TriMesh::Hook dprintf_hook_, error_hook_;
    int verbosity_;

    // The hooks are plain functions, so the record lives here.
    static Record &shared()
    {
        static Record r;
        return r;
    }
    static void record(const char *msg) { shared().messages.push_back(msg); }
    static void record_error(const char *msg)
    {
        shared().messages.push_back(msg);
        shared().errors += msg;
    }
};

} // namespace vexlor_test
