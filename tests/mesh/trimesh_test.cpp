// The mesh object: construction, copying, clearing, printers and timers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/timer.h"
#include "mesh/trimesh.h"
#include "support/message_log.h"

namespace {

// Routes both printers into a log for the life of the fixture.
class Printers : public ::testing::Test {
protected:
    // Built anew with the fixture, so messages() holds just what the running test printed.
    vexlor_test::MessageLog printed{vexlor_test::MessageLog::progress_and_errors};
    const std::vector<std::string> &messages() const { return printed.messages(); }
};

TEST(TriMesh, NewMeshIsEmptyWithInvalidBounds)
{
    TriMesh m;
    EXPECT_EQ(m.grid_width, -1);
    EXPECT_EQ(m.grid_height, -1);
    EXPECT_TRUE(m.vertices.empty());
    EXPECT_FALSE(m.bounding_box.valid);
    EXPECT_FALSE(m.bounding_sphere.valid);
    // The empty box is inverted, min at the largest float and max at its negative, which is the
    // neutral start for growing bounds with min and max.
    EXPECT_EQ(m.bounding_box.min[0], 3.4028235e38f);
    EXPECT_EQ(m.bounding_box.max[2], -3.4028235e38f);
    EXPECT_EQ(m.current_flag, 0u);
}

TEST(TriMesh, AssignmentCopiesDerivedDataAndClearKeepsStaleBounds)
{
    TriMesh a;
    a.vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
    a.faces = {TriMesh::Face(0, 1, 2)};
    a.normals.assign(3, Vec3(0, 0, 1));
    a.bounding_sphere.center = Vec3(0.5f, 0.5f, 0);
    a.bounding_sphere.radius = 0.75f;
    a.bounding_sphere.valid = true;
    // A box made from a single point has that point as its min, so min[1] is -2 here and still is
    // after the clear below.
    a.bounding_box = TriMesh::BoundingBox(Vec3(-1, -2, -3));
    a.current_flag = 7;

    TriMesh b;
    b = a;
    EXPECT_EQ(b.normals.size(), 3u);
    EXPECT_TRUE(b.bounding_sphere.valid);
    EXPECT_EQ(b.bounding_sphere.radius, 0.75f);
    EXPECT_EQ(b.current_flag, 7u);

    // Clearing drops the valid flags but leaves the old numbers in place, so code must test valid
    // before it reads a box or sphere.
    b.clear();
    EXPECT_TRUE(b.vertices.empty() && b.faces.empty() && b.normals.empty());
    EXPECT_FALSE(b.bounding_box.valid);
    EXPECT_FALSE(b.bounding_sphere.valid);
    EXPECT_EQ(b.bounding_box.min[1], -2.0f);
    EXPECT_EQ(b.bounding_sphere.radius, 0.75f);
    EXPECT_EQ(b.current_flag, 0u);

    // This leaves three normals beside zero vertices, so the array counts disagree until the
    // normals are cleared or computed again.
    a.clear_geometry();
    EXPECT_TRUE(a.vertices.empty() && a.faces.empty());
    EXPECT_EQ(a.normals.size(), 3u);
}

TEST_F(Printers, VerbosityGatesProgressButNotErrors)
{
    // Verbosity belongs to the class and not to one mesh, so the test sets it back to 1 for what
    // runs after it.
    TriMesh::set_verbosity(0);
    TriMesh::dprintf("Computing normals... ");
    TriMesh::error_printf("Error reading file [%s].\n", "x.ply");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Error reading file [x.ply].\n");
    TriMesh::set_verbosity(1);
    TriMesh::dprintf("%d%s", 5, " done\n");
    EXPECT_EQ(messages().back(), "5 done\n");
}

TEST_F(Printers, LongMessagesAreCutAndPercentSurvives)
{
    // 2000 characters come out as 1023, what a 1024-byte buffer holds beside its terminating zero.
    std::string longtext(2000, 'a');
    TriMesh::dprintf("%s", longtext.c_str());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], std::string(1023, 'a'));
    // The argument itself contains %s. Using the finished message as a format a second time would
    // look for an argument that does not exist.
    TriMesh::error_printf("[%s]", "100%s done");
    EXPECT_EQ(messages().back(), "[100%s done]");
}

TEST(PrintersToStderr, PercentInFinishedMessageIsPrintedUnchanged)
{
    testing::internal::CaptureStderr();
    TriMesh::dprintf("Reading %s... ", "50%d.ply");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Reading 50%d.ply... ");
}

TEST(Timer, SecondsBetweenReadings)
{
    Timestamp t0 = now();
    Timestamp t1 = now();
    EXPECT_GE(seconds_between(t1, t0), 0.0f);
    // Timestamps count nanoseconds and the later one goes first: 3500000000 - 1000000000 is 2.5 s,
    // and swapped arguments give a negative time.
    Timestamp a = 1000000000, b = 3500000000LL;
    EXPECT_FLOAT_EQ(seconds_between(b, a), 2.5f);
    EXPECT_FLOAT_EQ(seconds_between(a, b), -2.5f);
}

} // namespace
