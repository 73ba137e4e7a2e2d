// A fixture that runs each alignment test in a fresh working directory,
// where the runs leave their final pose, with the mesh library's progress
// messages swallowed.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include "align_fixtures.h"
#include "support/test_support.h"

namespace align_test {

class InFreshDirectory : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(vexlor_test::temp_dir().c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(chdir(old_cwd_), 0); }

private:
    char old_cwd_[4096];
    QuietMesh quiet_;
};

} // namespace align_test
