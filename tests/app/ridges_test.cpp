// Ridge and valley lines: the per-triangle test and the segments on
// hand-built triangles with chosen curvature data (marking mode, and the
// lines drawing mode sends to GL caught in feedback mode), then the marking
// pass as the alignment buttons run it, on a generated patch and on a real
// range scan.
#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "align/align_fixtures.h"
#include "app/ridges.h"
#include "panel/test_window.h"
#include "support/test_support.h"

namespace {

// Checks which vertices are marked and which line segments are drawn where the derivative of the
// curvature changes sign along a triangle's edges. The first tests build tiny meshes with chosen
// values and call the face, segment and strip routines directly, then compare the marked vertex
// numbers. The drawing tests send the same triangles through the whole drawing pass and read the
// lines back from GL, so they need a window. The marking tests run the pass over complete meshes
// held by an App and compare the marks left in its views. Both routes share the view's mesh,
// feature size and marks, which have to be set up before each call.
const Vec3 kX(1.0f, 0.0f, 0.0f);

// One triangle (0,0,0), (1,0,0), (0,1,0) facing +z, as one strip, with
// curvature k, derivative e and direction dir per vertex; feature size 1.
struct Triangle {
    // All positive and equal, so by default the curvature at a crossing is 0.5 wherever it lies on
    // the edge.
    float k[3] = {0.5f, 0.5f, 0.5f};
    // With equal directions these cross zero at 1 / (1 + 3) = 0.25 of the way from vertex 0 to 1,
    // and at 3 / (3 + 1) = 0.75 from vertex 1 to 2. Edge 2-0 has no change of sign.
    float e[3] = {1.0f, -3.0f, 1.0f};
    Vec3 dir[3] = {kX, kX, kX};
};

// Directions 120 degrees apart: every edge sees the derivative turn.
const Vec3 kSpread[3] = {kX, Vec3(-0.5f, 0.8660254f, 0.0f), Vec3(-0.5f, -0.8660254f, 0.0f)};

// Replaces the view's mesh with the one triangle and sets each array the ridge code reads to one
// entry per vertex. Pointers or references to the earlier mesh are dead after this call.
void build(MeshView &view, const Triangle &tri)
{
    // The same view is built again for each case in some tests, so the previous mesh has to go
    // first; on a null pointer the delete does nothing.
    delete view.mesh;
    view.mesh = new TriMesh;
    TriMesh &m = *view.mesh;
    m.vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
    m.normals.assign(3, Vec3(0, 0, 1));
    // A strip is stored as its length followed by its vertex numbers.
    m.strips = {3, 0, 1, 2};
    for (int i = 0; i < 3; i++) {
        m.principal_curv1.push_back(tri.k[i]);
        m.principal_dir1.push_back(tri.dir[i]);
        // Only the first component, the change of k1 along its own direction, is set; the zeros
        // keep the other terms out of the result.
        m.dcurv.push_back(Vec4(tri.e[i], 0, 0, 0));
    }
    view.feature_size = 1.0f;
    view.ridges.marks.assign(3, false);
}

// Turns the flags into vertex numbers in ascending order, so expected lists must be sorted and
// hold no number twice.
std::vector<int> marked(const MeshView &view)
{
    std::vector<int> out;
    for (size_t i = 0; i < view.ridges.marks.size(); i++)
        if (view.ridges.marks[i])
            out.push_back(int(i));
    return out;
}

// One call of draw_ridges_in_face and the vertices it should mark; ridge false asks for valleys
// instead, and t is the curvature that at least one end of the segment has to exceed.
struct FaceCase {
    const char *name;
    Triangle tri;
    bool ridge;
    bool derivative_test;
    float t;
    std::vector<float> ndotv; // with the back-face test when not empty
    std::vector<int> marked;
};

// e goes from + to - along +x: a maximum of k1 on edges 0-1 and 1-2.
TEST(RidgeFace, MarksTheNearerEndOfEachCrossedEdge)
{
    Triangle ridge, tie, valley, flat_vertex, weak, one_end_strong, falling, spread, spread_eq;
    // Both crossings now lie at 1 / (1 + 1) = 0.5, exactly between the ends.
    tie.e[1] = -1.0f;
    valley.k[0] = valley.k[1] = valley.k[2] = -0.5f;
    // One zero curvature is enough to drop the triangle, even with a threshold of 0 and 0.5 at the
    // other two vertices.
    flat_vertex.k[1] = 0.0f;
    weak.k[0] = weak.k[1] = weak.k[2] = 0.1f;
    one_end_strong.k[0] = one_end_strong.k[1] = 0.1f;
    one_end_strong.k[2] = 0.5f; // the end on edge 1-2 interpolates to 0.4
    falling.e[0] = falling.e[2] = -1.0f;
    falling.e[1] = 3.0f; // a minimum of k1: not a ridge
    for (int i = 0; i < 3; i++)
        spread.dir[i] = spread_eq.dir[i] = kSpread[i];
    // With the spread directions the crossings lie at 1/3 of edge 0-1, 2/6 of edge 1-2 and 4/5 of
    // edge 2-0, so the nearer ends are 0, 1 and 0 again.
    spread.e[0] = 1.0f;
    spread.e[1] = 2.0f;
    spread.e[2] = 4.0f;
    // Three ties, each going to the second end of its edge: 1 on 0-1, 2 on 1-2 and 0 on 2-0.
    spread_eq.e[0] = spread_eq.e[1] = spread_eq.e[2] = 1.0f;

    const std::vector<FaceCase> cases = {
        {"crossing at a quarter and three quarters", ridge, true, false, 0.2f, {}, {0, 2}},
        {"a tie marks the second end", tie, true, false, 0.2f, {}, {1, 2}},
        {"valley curvature is no ridge", valley, true, false, 0.2f, {}, {}},
        {"valley with the sign turned", valley, false, false, 0.2f, {}, {0, 2}},
        {"ridge curvature is no valley", ridge, false, false, 0.2f, {}, {}},
        {"a vertex of curvature 0", flat_vertex, true, false, 0.0f, {}, {}},
        {"both ends below t", weak, true, false, 0.2f, {}, {}},
        {"below t at one end only", one_end_strong, true, false, 0.2f, {}, {0, 2}},
        {"derivative test keeps a maximum", ridge, true, true, 0.2f, {}, {0, 2}},
        {"derivative test drops a minimum", falling, true, true, 0.2f, {}, {}},
        {"a minimum without the test", falling, true, false, 0.2f, {}, {0, 2}},
        {"all three edges cross", spread, true, false, 0.2f, {}, {0, 1}},
        {"all three cross, ties", spread_eq, true, false, 0.2f, {}, {0, 1, 2}},
        {"all three vertices face away", ridge, true, false, 0.2f, {-1, 0, -1}, {}},
        {"one vertex faces the eye", ridge, true, false, 0.2f, {-1, 0.1f, -1}, {0, 2}},
    };
    DisplayOptions options;
    // In this mode the routines set flags in the view and no GL window is needed.
    options.mark_mode = true;
    for (const FaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        MeshView view;
        build(view, c.tri);
        draw_ridges_in_face(view, options, 0, 1, 2, c.ridge, c.ndotv, !c.ndotv.empty(),
                            c.derivative_test, c.t);
        EXPECT_EQ(marked(view), c.marked);
    }
}

// Calls the segment routine alone, with the crossed edges already chosen as a-b and b-c. The ends
// are placed by the sizes of the derivatives, whatever their signs: 1 and 1 give the middle just
// as 1 and -1 would. The comparison with t is strict, so a curvature equal to t marks nothing, and
// neither does an infinite or NaN t. Two zero derivatives, which would otherwise divide 0 by 0,
// count as a tie.
TEST(RidgeFace, SegmentEndsAgainstTheThreshold)
{
    struct Case {
        const char *name;
        float e[3], k[3], t;
        bool to_centre;
        std::vector<int> marked;
    };
    const std::vector<Case> cases = {
        {"nearer ends a and c", {1, -3, 1}, {1, 1, 1}, 0.5f, false, {0, 2}},
        {"nearer ends b and b", {3, -1, 3}, {1, 1, 1}, 0.5f, false, {1}},
        {"ties mark b and c", {1, 1, 1}, {1, 1, 1}, 0.5f, false, {1, 2}},
        {"to the centre marks on a-b only", {3, -1, 3}, {1, 1, 1}, 0.5f, true, {1}},
        {"threshold 0, curvature exactly 0", {1, -3, 1}, {0, 0, 0}, 0.0f, false, {}},
        {"threshold 0, curvature just above",
         {1, -3, 1},
         {1e-6f, 1e-6f, 1e-6f},
         0.0f,
         false,
         {0, 2}},
        {"both ends equal to t", {1, 1, 1}, {0.5f, 0.5f, 0.5f}, 0.5f, false, {}},
        {"infinite t", {1, -3, 1}, {1, 1, 1}, INFINITY, false, {}},
        {"t not a number", {1, -3, 1}, {1, 1, 1}, NAN, false, {}},
        {"derivative 0 at both ends", {0, 0, 0}, {1, 1, 1}, 0.5f, false, {1, 2}},
    };
    DisplayOptions options;
    options.mark_mode = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshView view;
        // The default triangle only supplies vertices and marks; the derivatives and curvatures
        // under test are passed as arguments.
        build(view, Triangle());
        emit_ridge_segment(view, options, 0, 1, 2, c.e[0], c.e[1], c.e[2], c.k[0], c.k[1], c.k[2],
                           c.t, c.to_centre);
        EXPECT_EQ(marked(view), c.marked);
    }
}

// Triangle k of a strip is (k, k + 1, k + 2) whether k is even or odd:
// turned, the second triangle's ties would mark other ends.
TEST(RidgeWalk, EveryTriangleOfAStripInStripOrder)
{
    MeshView view;
    build(view, Triangle());
    TriMesh &m = *view.mesh;
    m.vertices.push_back(Vec3(1, 1, 0));
    m.normals.push_back(Vec3(0, 0, 1));
    m.principal_curv1.push_back(0.5f);
    m.principal_dir1.push_back(kX);
    // Only vertex 2 is negative, so the crossings are ties on the edges that meet there. Triangle
    // (0, 1, 2) marks 2 on edge 1-2 and 0 on edge 2-0; triangle (1, 2, 3) marks 2 and 3. Taken as
    // (2, 1, 3), the second would mark 1 instead of 3.
    m.dcurv = {Vec4(1, 0, 0, 0), Vec4(1, 0, 0, 0), Vec4(-1, 0, 0, 0), Vec4(1, 0, 0, 0)};
    m.strips = {4, 0, 1, 2, 3};
    view.ridges.marks.assign(4, false);
    DisplayOptions options;
    options.mark_mode = true;
    // The empty list goes with the back-face test being off, so no cosines are needed.
    draw_ridges_over_mesh(view, options, true, {}, false, false, 0.2f);
    EXPECT_EQ(marked(view), (std::vector<int>{0, 2, 3}));
}

// [drawing mode] The lines GL receives, caught in feedback mode, in the
// triangle's own units.
struct Segment {
    float x0, y0, x1, y1;
};

// Runs the drawing pass in feedback mode and returns its lines in the order they were sent. The GL
// context must be current; the matrices are restored afterwards, but the viewport stays at 100 by
// 100.
std::vector<Segment> drawn_lines(MeshView &view, ViewRecord &views, DisplayOptions &options)
{
    glViewport(0, 0, 100, 100);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Maps the unit square onto the 100 by 100 viewport, so window coordinates divided by 100 are
    // mesh coordinates again: x = 0.25 arrives as 25.
    glOrtho(0, 1, 0, 1, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Room for 585 lines of seven values, far more than one triangle gives.
    std::vector<GLfloat> buffer(4096);
    // The buffer must be given to GL before feedback mode is entered, or the switch is an error.
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw_ridges_and_valleys(view, views, options);
    // Leaving feedback mode returns the number of values written, or -1 if the buffer was too
    // small; the loop below then finds no lines.
    GLint n = glRenderMode(GL_RENDER);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    std::vector<Segment> lines;
    for (GLint i = 0; i + 6 < n;) {
        GLfloat token = buffer[i];
        if (token != GL_LINE_TOKEN && token != GL_LINE_RESET_TOKEN) {
            // The length of another kind of record is not known here, so reading on could take
            // coordinates for tokens.
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        const GLfloat *v = &buffer[i + 1];
        lines.push_back({v[0] / 100, v[1] / 100, v[3] / 100, v[4] / 100});
        // One token and two vertices of three coordinates each.
        i += 7;
    }
    return lines;
}

// The order of the ends matters: a segment drawn the other way round fails.
void expect_segment(const Segment &s, float x0, float y0, float x1, float y1)
{
    const float eps = 1e-4f;
    EXPECT_NEAR(s.x0, x0, eps);
    EXPECT_NEAR(s.y0, y0, eps);
    EXPECT_NEAR(s.x1, x1, eps);
    EXPECT_NEAR(s.y1, y1, eps);
}

class RidgeLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        VEXLOR_GLUT_OR_SKIP();
        // GL calls go to the current window's context, so it is chosen again before each test.
        glutSetWindow(vexlor_test::main_window());
        options.ridges = 1;
        options.threshold = 0.2f;
        options.derivative_test = 1;
        // On the +z side, which the triangle's normals face; otherwise the back-face test would
        // drop it.
        views.eye = Vec3(0.2f, 0.2f, 5.0f);
    }
    MeshView view;
    ViewRecord views;
    DisplayOptions options;
};

TEST_F(RidgeLines, AllThreeEdgesCrossingMeetAtTheCentroid)
{
    Triangle tri;
    for (int i = 0; i < 3; i++) {
        tri.dir[i] = kSpread[i];
        tri.e[i] = 1.0f;
    }
    build(view, tri);
    // The derivatives are equal, so each edge is crossed at its midpoint, and each line runs from
    // there to the centroid.
    std::vector<Segment> lines = drawn_lines(view, views, options);
    ASSERT_EQ(lines.size(), 3u);
    const float third = 1.0f / 3.0f;
    expect_segment(lines[0], 0.5f, 0.5f, third, third); // from edge 1-2
    expect_segment(lines[1], 0.0f, 0.5f, third, third); // from edge 2-0
    expect_segment(lines[2], 0.5f, 0.0f, third, third); // from edge 0-1
    EXPECT_FLOAT_EQ(options.line_color[0], 0.05f);
}

// The threshold is divided by the feature size: 0.2 / 0.25 = 0.8 lies above the 0.4 on edge 1-2,
// so no line is left. A feature size of 0 gives infinity, or NaN when the threshold is 0 too, and
// neither draws anything.
TEST_F(RidgeLines, ThresholdFeatureSizeAndEye)
{
    struct Case {
        const char *name;
        float k2, threshold, feature_size, eye_z;
        int ridges, valleys;
        size_t lines;
    };
    // k = (0.1, 0.1, k2): the crossing on edge 0-1 has 0.1, on edge 1-2
    // 0.025 + 0.75 k2.
    const Case cases[] = {
        {"one end above t: drawn whole", 0.5f, 0.2f, 1.0f, 5.0f, 1, 0, 1},
        {"both ends below t", 0.1f, 0.2f, 1.0f, 5.0f, 1, 0, 0},
        {"t scaled by the feature size", 0.5f, 0.2f, 0.25f, 5.0f, 1, 0, 0},
        {"feature size 0", 0.5f, 0.2f, 0.0f, 5.0f, 1, 0, 0},
        {"feature size 0, threshold 0", 0.5f, 0.0f, 0.0f, 5.0f, 1, 0, 0},
        {"seen from behind", 0.5f, 0.2f, 1.0f, -5.0f, 1, 0, 0},
        {"valleys only", 0.5f, 0.2f, 1.0f, 5.0f, 0, 1, 0},
        {"neither", 0.5f, 0.2f, 1.0f, 5.0f, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Triangle tri;
        tri.k[0] = tri.k[1] = 0.1f;
        tri.k[2] = c.k2;
        build(view, tri);
        view.feature_size = c.feature_size;
        // Each switch and value a case uses is set anew, because the fixture's options carry over
        // from one case to the next.
        options.threshold = c.threshold;
        options.ridges = c.ridges;
        options.valleys = c.valleys;
        views.eye = Vec3(0.2f, 0.2f, c.eye_z);
        std::vector<Segment> lines = drawn_lines(view, views, options);
        // Stops the test on a wrong count, so that the first line is never read from an empty
        // list.
        ASSERT_EQ(lines.size(), c.lines);
        if (c.lines)
            expect_segment(lines[0], 0.25f, 0.0f, 0.25f, 0.75f);
    }
}

TEST(ViewCurvature, CosineToTheEyeInTheMeshsOwnCoordinates)
{
    TriMesh mesh;
    mesh.vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 3)};
    mesh.normals = {Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, -1)};
    ViewRecord views;
    views.eye = Vec3(0, 0, 1);
    // A leftover value of the wrong length, to show that the list is resized and overwritten.
    std::vector<float> ndotv{7.0f};
    compute_view_curvature(mesh, views, ndotv);
    ASSERT_EQ(ndotv.size(), 3u);
    EXPECT_FLOAT_EQ(ndotv[0], 1.0f);
    // From (1, 0, 0) the eye lies along (-1, 0, 1), whose length is the root of 2; its product
    // with the normal is 1 / 1.414, about 0.707.
    EXPECT_FLOAT_EQ(ndotv[1], std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(ndotv[2], 1.0f);

    mesh.normals.pop_back(); // no normal per vertex: no cosine is read from them
    compute_view_curvature(mesh, views, ndotv);
    // A cosine of 0 counts as facing away, so with the back-face test on such a mesh shows no
    // lines.
    EXPECT_EQ(ndotv, std::vector<float>(3, 0.0f));
}

// [marking pass]

// A bumpy patch with its curvature data, which has ridges and valleys.
void load_bumpy(MeshView &view)
{
    align_test::QuietMesh quiet;
    view.clear();
    view.mesh = align_test::bumpy_patch(40, 2.0f);
    view.mesh->need_strips();
    view.mesh->need_curvatures();
    view.mesh->need_dcurv();
    view.display.shown = true;
    // A threshold of 0.1 over curvatures of up to about 0.5.
    view.feature_size = 2.0f;
}

class Marking : public ::testing::Test {
protected:
    void SetUp() override
    {
        load_bumpy(view1());
        // Both views get the same patch and feature size, so one expected set of marks serves for
        // both.
        load_bumpy(view2());
        app.mesh_count = 2;
        app.views->eye = Vec3(0.0f, 0.0f, 10.0f);
    }
    MeshView &view1() { return *app.experiment->view1; }
    MeshView &view2() { return *app.experiment->view2; }

    // The marks one kind of line gives on its own.
    std::vector<bool> marks_of(bool ridges, bool valleys)
    {
        MeshView &v = view1();
        // Marks are only added by the drawing pass, so those of an earlier call must be removed
        // first.
        v.ridges.marks.assign(v.mesh->vertices.size(), false);
        DisplayOptions options = *app.options;
        options.mark_mode = true;
        options.ridges = ridges;
        options.valleys = valleys;
        draw_ridges_and_valleys(v, *app.views, options);
        return v.ridges.marks;
    }

    App app;
};

TEST_F(Marking, BothKindsWhateverTheSwitchesWhichStayAsSet)
{
    std::vector<bool> ridge_marks = marks_of(true, false), valley_marks = marks_of(false, true);
    std::vector<bool> both(ridge_marks.size());
    for (size_t i = 0; i < both.size(); i++)
        both[i] = ridge_marks[i] || valley_marks[i];
    // Without marks that belong to one kind alone, a pass that did only the other kind could go
    // unnoticed.
    ASSERT_NE(ridge_marks, both) << "the patch should have valley marks of its own";
    ASSERT_NE(valley_marks, both) << "the patch should have ridge marks of its own";

    for (int ridges : {0, 1})
        for (int valleys : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "ridges " << ridges << " valleys " << valleys);
            app.options->ridges = ridges;
            app.options->valleys = valleys;
            // One view starts with every mark set and the other with none at all, so both old
            // marks and a wrong length would show.
            view1().ridges.marks.assign(view1().mesh->vertices.size(), true);
            view2().ridges.marks.clear();
            mark_ridge_vertices(app);
            EXPECT_EQ(app.options->ridges, ridges);
            EXPECT_EQ(app.options->valleys, valleys);
            EXPECT_FALSE(app.options->mark_mode);
            EXPECT_EQ(view1().ridges.marks, both); // refilled, not added to
            EXPECT_EQ(view2().ridges.marks, both);
        }
}

TEST_F(Marking, IgnoresTheEye)
{
    mark_ridge_vertices(app);
    const std::vector<bool> seen_from_above = view1().ridges.marks;
    // The opposite side of the patch, from which the back-face test of drawing mode would give
    // another result.
    app.views->eye = Vec3(0.0f, 0.0f, -10.0f);
    mark_ridge_vertices(app);
    EXPECT_EQ(view1().ridges.marks, seen_from_above);
}

TEST_F(Marking, FeatureSizeZeroMarksNothing)
{
    // The two values lead to an infinite and a NaN limit, which take different paths through a
    // comparison.
    for (float threshold : {0.2f, 0.0f}) {
        SCOPED_TRACE(threshold);
        app.options->threshold = threshold;
        view1().feature_size = 0.0f;
        mark_ridge_vertices(app);
        EXPECT_EQ(view1().ridges.marks, std::vector<bool>(view1().mesh->vertices.size(), false));
        // The other view keeps its feature size of 2, so the limit has to be worked out for each
        // view on its own.
        EXPECT_NE(view2().ridges.marks, view1().ridges.marks);
    }
}

TEST_F(Marking, AViewWithoutAMeshIsLeftAlone)
{
    view2().clear();
    // Two flags that fit no mesh; any refill or clearing of this view would change them.
    view2().ridges.marks = {true, false};
    mark_ridge_vertices(app);
    EXPECT_EQ(view2().ridges.marks, (std::vector<bool>{true, false}));
    EXPECT_EQ(view1().ridges.marks.size(), view1().mesh->vertices.size());
}

TEST_F(Marking, DataThatDoNotFitTheMeshMarkNothing)
{
    struct Case {
        const char *name;
        void (*spoil)(TriMesh &);
    };
    // Each entry spoils one array. The derivative list is one too long rather than too short, so
    // sizes must match exactly, and the strip names the first number past the last vertex.
    const Case cases[] = {
        {"curvature", [](TriMesh &m) { m.principal_curv1.pop_back(); }},
        {"direction", [](TriMesh &m) { m.principal_dir1.clear(); }},
        {"derivative", [](TriMesh &m) { m.dcurv.resize(m.dcurv.size() + 1); }},
        {"normals", [](TriMesh &m) { m.normals.pop_back(); }},
        {"strips",
         [](TriMesh &m) {
             m.strips = {3, 0, 1, int(m.vertices.size())};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh patch for each case, so that only one array is wrong at a time.
        load_bumpy(view1());
        c.spoil(*view1().mesh);
        mark_ridge_vertices(app);
        EXPECT_EQ(view1().ridges.marks, std::vector<bool>(view1().mesh->vertices.size(), false));
    }
}

// A strip that names a vertex outside the mesh is left out, and one whose
// length runs past the array ends the walk; the others mark as before.
TEST_F(Marking, BadStripsAreLeftOut)
{
    mark_ridge_vertices(app);
    const std::vector<bool> expected = view1().ridges.marks;
    const int n = int(view1().mesh->vertices.size());
    // Entry i is used together with tail i. These go in front of the good strips and have a usable
    // length, so the walk must step over them: a vertex number too high, a negative one, an empty
    // strip and one of a single vertex.
    const std::vector<std::vector<int>> inserted = {{3, 0, n, 1}, {4, 0, 1, -1, 2}, {0}, {1, 5}};
    // These follow the good strips, because a bad length leaves no way to find the next strip;
    // placed in front they would cost all the marks.
    const std::vector<std::vector<int>> tails = {{}, {2}, {-1, 0, 1, 2}, {1000000, 0, 1, 2}};
    for (size_t i = 0; i < inserted.size(); i++) {
        SCOPED_TRACE(i);
        std::vector<int> &strips = view1().mesh->strips;
        std::vector<int> good = strips;
        strips.insert(strips.begin(), inserted[i].begin(), inserted[i].end());
        strips.insert(strips.end(), tails[i].begin(), tails[i].end());
        mark_ridge_vertices(app);
        EXPECT_EQ(view1().ridges.marks, expected);
        strips = good;
    }
}

TEST(MarkingRealScan, SomeButNotAllVertices)
{
    VEXLOR_SHARED_OR_SKIP(path, "meshes/ply/stanford_bun000.ply");
    align_test::QuietMesh quiet;
    App app;
    MeshView &view = *app.experiment->view1;
    ASSERT_TRUE(view.load(path));
    app.mesh_count = 1;
    // The workbench's estimate: 0.01 over the 10th percentile of |k|, at
    // most a twentieth of the radius.
    TriMesh &m = *view.mesh;
    std::vector<float> k;
    for (size_t i = 0; i < m.vertices.size(); i++) {
        // Both curvatures of each vertex go in, so the list is twice as long as the vertex list.
        k.push_back(std::fabs(m.principal_curv1[i]));
        k.push_back(std::fabs(m.principal_curv2[i]));
    }
    // Puts the value of rank size / 10 at that index without sorting the rest; only that element
    // is read afterwards.
    std::nth_element(k.begin(), k.begin() + k.size() / 10, k.end());
    // If that curvature is 0 the quotient is infinite, and the limit from the radius is taken.
    view.feature_size = std::min(0.01f / k[k.size() / 10], 0.05f * m.bounding_sphere.radius);

    mark_ridge_vertices(app);
    const size_t count = size_t(
        std::count(view.ridges.marks.begin(), view.ridges.marks.end(), true));
    // Wide bounds, between 1 and 50 percent of the vertices, instead of an exact count for
    // measured data.
    EXPECT_GT(count, m.vertices.size() / 100);
    EXPECT_LT(count, m.vertices.size() / 2);
}

} // namespace
