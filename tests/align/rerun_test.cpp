// An alignment after one that found no overlap at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include "align/experiment.h"
#include "align_fixtures.h"
#include "support/test_support.h"

namespace {

TEST(AlignAfterNoOverlap, StartsAfreshInsteadOfFailingForEver)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(vexlor_test::temp_dir().c_str()), 0);
    align_test::QuietMesh quiet;
    g_icp_seed = 31234567u;

    Experiment exp;
    exp.view1->mesh = align_test::bumpy_patch(41, 6.0f);
    exp.view2->mesh = align_test::bumpy_patch(41, 6.0f);
    // Far beyond the other mesh's box: nothing overlaps.
    exp.view2->xf = Xform::translation(Vec3(100.0f, 0.0f, 0.0f));
    EXPECT_FALSE(exp.align(0, false, false));

    const Xform start = align_test::rigid(3.0, Vec3(0.2f, 1.0f, 0.3f), Vec3(0.05f, 0.0f, 0.0f));
    exp.view2->xf = start;
    ASSERT_TRUE(exp.align(0, false, false));
    EXPECT_LT(align_test::max_difference(exp.view2->xf, Xform()), 1e-3);
    EXPECT_EQ(chdir(cwd), 0);
}

} // namespace
