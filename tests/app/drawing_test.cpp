// The display callback in the test window, with pixels read back: which
// camera, pose and sphere each view uses and which meshes it draws, the
// rows of the split panes, colour modes, lighting, wireframe, point clouds,
// and data that do not fit the mesh.  Meshes are unlit and in one flat
// colour unless a case says otherwise, so that each pixel tells which mesh
// covers it.
#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "app/drawing.h"
#include "app/ridges.h"
#include "mesh/linalg.h"
#include "workbench_fixture.h"

// Allocations through new of at least this many bytes fail while it is not
// 0, so that a frame can be made to run out of memory without starving the
// GL driver, which allocates with malloc.  AddressSanitizer keeps new and
// delete of its own, and they must stay paired.
std::atomic<size_t> g_refuse_from{0};

#ifndef __SANITIZE_ADDRESS__
void *operator new(size_t n)
{
    const size_t from = g_refuse_from.load();
    if (from != 0 && n >= from)
        throw std::bad_alloc();
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new(size_t n, const std::nothrow_t &) noexcept
{
    try {
        return operator new(n);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](size_t n) { return operator new(n); }
void *operator new[](size_t n, const std::nothrow_t &t) noexcept { return operator new(n, t); }
// Not inlined: g++ would take the free for a mismatch with the new-expression.
__attribute__((noinline)) void operator delete(void *p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void *p, size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void *p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void *p, size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
#endif

namespace {

using vexlor_test::Pixels;
using vexlor_test::Rgb;

const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kWhite{255, 255, 255},
    kBlack{0, 0, 0}, kUntouched{255, 0, 255};

// The view pose that puts the sphere's centre `distance` ahead of the eye.
Xform pose_facing(const TriMesh::BoundingSphere &s, double distance)
{
    return Xform::translation(0.0, 0.0, -distance) * Xform::translation(-s.center);
}

// Framed as the workbench frames a sphere: five radii ahead.
Xform pose_facing(const TriMesh::BoundingSphere &s) { return pose_facing(s, 5.0 * s.radius); }

// Sphere around two posed meshes' spheres, in world coordinates.
TriMesh::BoundingSphere enclosing(const MeshView &a, const MeshView &b)
{
    const Vec3 ca = a.xf * a.mesh->bounding_sphere.center;
    const Vec3 cb = b.xf * b.mesh->bounding_sphere.center;
    const float ra = a.mesh->bounding_sphere.radius, rb = b.mesh->bounding_sphere.radius;
    TriMesh::BoundingSphere s;
    for (int i = 0; i < 3; i++)
        s.center[i] = 0.5f * (std::min(ca[i] - ra, cb[i] - rb) + std::max(ca[i] + ra, cb[i] + rb));
    s.radius = std::max(distance(ca, s.center) + ra, distance(cb, s.center) + rb);
    return s;
}

// Window rows from the bottom, as GL counts them.
struct Rows {
    int lo, hi;
};

struct Census {
    int red = 0, blue = 0, green = 0, white = 0, untouched = 0, other = 0, area = 0;
    int red_max_x = -1, blue_min_x = 1 << 30;
};

Census census(const Pixels &px, Rows rows)
{
    Census c;
    for (int row = rows.lo; row <= rows.hi; row++)
        for (int x = 0; x < px.width; x++) {
            const Rgb p = px.at(x, px.height - 1 - row);
            ++c.area;
            if (p == kRed) {
                ++c.red;
                c.red_max_x = std::max(c.red_max_x, x);
            } else if (p == kBlue) {
                ++c.blue;
                c.blue_min_x = std::min(c.blue_min_x, x);
            } else if (p == kGreen) {
                ++c.green;
            } else if (p == kWhite) {
                ++c.white;
            } else if (p == kUntouched) {
                ++c.untouched;
            } else {
                ++c.other;
            }
        }
    return c;
}

Rgb pixel(const Pixels &px, int x, int row) { return px.at(x, px.height - 1 - row); }

float depth_at(int x, int row)
{
    float d = -1.0f;
    glReadBuffer(GL_BACK);
    glReadPixels(x, row, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
}

class DrawingTest : public vexlor_test::WorkbenchTest {
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        resize(640, 480);
    }
    void TearDown() override
    {
        if (window)
            resize(640, 480);
        WorkbenchTest::TearDown();
    }

    void resize(int w, int h)
    {
        glutSetWindow(window);
        glutReshapeWindow(w, h);
        ASSERT_TRUE(vexlor_test::pump_until([w, h] {
            return glutGet(GLUT_WINDOW_WIDTH) == w && glutGet(GLUT_WINDOW_HEIGHT) == h;
        }));
        width = w;
        height = h;
    }

    // The part lo <= x <= hi of the bumpy patch ([-1, 1] square), written
    // and loaded into view in one colour, unlit.
    void load(MeshView &view, Color c, float lo = -1.0f, float hi = 1.0f)
    {
        const std::string path = "mesh" + std::to_string(files++) + ".ply";
        ASSERT_TRUE(vexlor_test::write_patch(path, lo, hi, true, 24));
        ASSERT_TRUE(vexlor_test::fixture_loaded(view.load(path), path));
        view.mesh->colors.assign(view.mesh->vertices.size(), c);
        view.display.lit = 0;
        view.feature_size = 1.0f;
    }

    // One mesh framed in the single view.
    void show_one(Color c)
    {
        ASSERT_NO_FATAL_FAILURE(load(view1(), c));
        app().mesh_count = 1;
        ViewRecord &v = *app().views;
        v.scene_sphere = v.sphere1 = view1().mesh->bounding_sphere;
        v.view_xf = v.upper_view_xf = pose_facing(v.scene_sphere);
    }

    // A frame as the window shows it, over a window first filled with a
    // colour nothing draws; with refuse_from, allocations of that many bytes
    // or more fail while it is drawn.
    Pixels frame(size_t refuse_from = 0)
    {
        glutSetWindow(window);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, width, height);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        g_refuse_from = refuse_from;
        try {
            display();
        } catch (...) {
            g_refuse_from = 0;
            throw;
        }
        g_refuse_from = 0;
        glFinish();
        return Pixels();
    }

    Rows whole() const { return Rows{0, height - 1}; }

    int width = 0, height = 0;
    int files = 0;
};

// Each view's own camera, pose and sphere, and which meshes it draws.  The
// sets a view does not use are spoiled (a wide camera, a pose that puts
// the scene behind the eye, a sphere that clips everything), so that using
// any of them shows.  Mesh 1 is red, mesh 2 blue and moved beside it by its
// own pose, which only the superimposed view applies.
TEST_F(DrawingTest, EachViewUsesItsCameraPoseAndSphere)
{
    enum Seen { NOTHING, RED, BLUE, RED_LEFT_BLUE_RIGHT };
    struct Case {
        const char *name;
        int mesh_count, view_mode;
        bool hide1, drop1, drop2; // view 1 hidden; a view left without a mesh
        Seen single_or_upper, lower;
    };
    const Case cases[] = {
        {"no mesh", 0, 0, false, false, false, NOTHING, NOTHING},
        {"one mesh", 1, 0, false, false, false, RED, NOTHING},
        {"one mesh, hidden", 1, 0, true, false, false, RED, NOTHING},
        {"one mesh, split chosen", 1, 1, false, false, false, RED, NOTHING},
        {"one mesh, none held", 1, 0, false, true, false, NOTHING, NOTHING},
        {"superimposed", 2, 0, false, false, false, RED_LEFT_BLUE_RIGHT, NOTHING},
        {"superimposed, mesh 1 hidden", 2, 0, true, false, false, BLUE, NOTHING},
        {"superimposed, view 2 without mesh", 2, 0, false, false, true, RED, NOTHING},
        {"split", 2, 1, false, false, false, RED, BLUE},
        {"split, mesh 1 hidden", 2, 1, true, false, false, RED, BLUE},
        {"split, view 2 without mesh", 2, 1, false, false, true, RED, NOTHING},
        {"split, view 1 without mesh", 2, 1, false, true, false, NOTHING, BLUE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(load(view1(), Color(1.0f, 0.0f, 0.0f), -1.0f, -0.05f));
        ASSERT_NO_FATAL_FAILURE(load(view2(), Color(0.0f, 0.0f, 1.0f), -1.0f, -0.05f));
        view2().xf = Xform::translation(1.15, 0.0, 0.0);
        app().mesh_count = c.mesh_count;
        app().options->view_mode = c.view_mode;

        ViewRecord &v = *app().views;
        v = ViewRecord();
        v.sphere1 = view1().mesh->bounding_sphere;
        v.sphere2 = view2().mesh->bounding_sphere;
        v.scene_sphere = c.mesh_count == 1 ? v.sphere1 : enclosing(view1(), view2());
        v.view_xf = pose_facing(v.scene_sphere);
        v.upper_view_xf = pose_facing(v.sphere1);
        v.lower_view_xf = pose_facing(v.sphere2);
        const bool split = c.mesh_count == 2 && c.view_mode == 1;
        const bool superimposed = c.mesh_count == 2 && c.view_mode == 0;
        auto spoil = [](ViewCamera &camera, Xform &pose, TriMesh::BoundingSphere &sphere) {
            camera.fov = 3.0f;
            pose = Xform::translation(0.0, 0.0, 100.0) * pose;
            sphere.center = Vec3(0.0f, 0.0f, 1000.0f);
        };
        if (split) {
            spoil(v.camera, v.view_xf, v.scene_sphere);
        } else {
            spoil(v.upper_camera, v.upper_view_xf, v.sphere1);
            spoil(v.lower_camera, v.lower_view_xf, v.sphere2);
        }
        view1().display.shown = !c.hide1;
        if (c.drop1)
            view1().clear();
        if (c.drop2)
            view2().clear();
        view1().display.shown = view1().display.shown || c.drop1;
        view2().display.shown = true;

        Pixels px = frame();
        const int h2 = height / 2;
        struct Pane {
            Rows rows;
            Seen seen;
        };
        const Pane panes[2] = {
            {split ? Rows{h2 + 1, height - 1} : whole(), c.single_or_upper},
            {Rows{0, h2 - 1}, c.lower},
        };
        for (const Pane &pane : panes) {
            if (!split && &pane != panes)
                break;
            SCOPED_TRACE(testing::Message() << "rows " << pane.rows.lo << ".." << pane.rows.hi);
            const Census n = census(px, pane.rows);
            const Rgb centre = pixel(px, width / 2, (pane.rows.lo + pane.rows.hi) / 2);
            EXPECT_EQ(n.untouched, 0);
            switch (pane.seen) {
            case NOTHING:
                EXPECT_EQ(n.white, n.area);
                break;
            case RED:
            case BLUE:
                EXPECT_GT(pane.seen == RED ? n.red : n.blue, n.area / 20);
                EXPECT_EQ(pane.seen == RED ? n.blue : n.red, 0);
                if (superimposed) // each on its own side
                    EXPECT_TRUE(pane.seen == RED ? n.red_max_x < width / 2
                                                 : n.blue_min_x >= width / 2);
                else // centred on its own sphere
                    EXPECT_EQ(centre, pane.seen == RED ? kRed : kBlue);
                break;
            case RED_LEFT_BLUE_RIGHT:
                EXPECT_GT(n.red, n.area / 20);
                EXPECT_GT(n.blue, n.area / 20);
                EXPECT_LT(n.red_max_x, width / 2);
                EXPECT_GE(n.blue_min_x, width / 2);
                break;
            }
        }
        if (c.mesh_count > 0 && !c.drop1 && !c.drop2) {
            const Vec3 eye = inverse(split ? v.upper_view_xf : v.view_xf) * Vec3(0, 0, 0);
            EXPECT_LT(distance(v.eye, eye), 1e-4f) << "the eye of the pane drawn last";
        }
    }
}

// A viewport 901 rows high: the lower pane takes rows 0..449, row 450 is
// black, the upper pane takes 451..899 and row 900 is nobody's.  Both
// meshes are framed close enough to fill their panes.
TEST_F(DrawingTest, SplitPanesOfAnOddHeight)
{
    resize(640, 901);
    ASSERT_NO_FATAL_FAILURE(load(view1(), Color(1.0f, 0.0f, 0.0f)));
    ASSERT_NO_FATAL_FAILURE(load(view2(), Color(0.0f, 0.0f, 1.0f)));
    app().mesh_count = 2;
    app().options->view_mode = 1;
    ViewRecord &v = *app().views;
    v.sphere1 = view1().mesh->bounding_sphere;
    v.sphere2 = view2().mesh->bounding_sphere;
    v.upper_view_xf = pose_facing(v.sphere1, 2.0);
    v.lower_view_xf = pose_facing(v.sphere2, 2.0);

    Pixels px = frame();
    for (int x : {0, 5, 320, 634, 639}) {
        SCOPED_TRACE(x);
        for (int row = 0; row <= 900; row++) {
            const Rgb expected = row < 450    ? kBlue
                                 : row == 450 ? kBlack
                                 : row < 900  ? kRed
                                              : kUntouched;
            ASSERT_EQ(pixel(px, x, row), expected) << "row " << row;
        }
    }
}

TEST_F(DrawingTest, ColourArraysOnlyWithOneColourPerVertex)
{
    struct Case {
        const char *name;
        int mode;
        int colours, significant, normals; // entries missing from each array (negative: extra)
        int lit;
        Rgb centre;
        bool exact; // false: anything but centre
    };
    const Case cases[] = {
        {"white", 0, 0, 0, 0, 0, kWhite, true},
        {"mesh colours", 1, 0, 0, 0, 0, kRed, true},
        {"mesh colours, one short", 1, 1, 0, 0, 0, kWhite, true},
        {"mesh colours, one too many", 1, -1, 0, 0, 0, kWhite, true},
        {"significant colours", 2, 0, 0, 0, 0, kGreen, true},
        {"significant colours, one short", 2, 0, 1, 0, 0, kWhite, true},
        {"significant colours, one too many", 2, 0, -1, 0, 0, kWhite, true},
        {"no such mode", 7, 0, 0, 0, 0, kWhite, true},
        {"lit", 1, 0, 0, 0, 1, kRed, false},
        {"lit, normals one short: unlit", 1, 0, 0, 1, 1, kRed, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(show_one(Color(1.0f, 0.0f, 0.0f)));
        TriMesh &m = *view1().mesh;
        const size_t n = m.vertices.size();
        ColorRecord &color = view1().color;
        color.mode = c.mode;
        color.tolerance = color.last_tolerance = 5.0f; // no recomputation
        auto less = [n](int missing) { return size_t(std::ptrdiff_t(n) - missing); };
        color.significant_colors.assign(less(c.significant), Color(0.0f, 1.0f, 0.0f));
        m.colors.resize(less(c.colours), Color(1.0f, 0.0f, 0.0f));
        m.normals.resize(less(c.normals));
        view1().display.lit = c.lit;

        Pixels px = frame();
        const Rgb centre = pixel(px, width / 2, height / 2);
        if (c.exact)
            EXPECT_EQ(centre, c.centre);
        else
            EXPECT_FALSE(centre == c.centre) << centre;
        EXPECT_LT(depth_at(width / 2, height / 2), 1.0f) << "the mesh is drawn";
    }
}

// Significant colours follow the whole-number part of the tolerance.
TEST_F(DrawingTest, SignificantColoursRecomputedWhenTheWholeToleranceChanges)
{
    ASSERT_NO_FATAL_FAILURE(show_one(Color(1.0f, 0.0f, 0.0f)));
    TriMesh &m = *view1().mesh;
    ColorRecord &color = view1().color;
    // Stripes of two colours, so that some vertices are significant.
    for (size_t i = 0; i < m.vertices.size(); i++)
        m.colors[i] = m.vertices[i][0] < 0.0f ? Color(1.0f, 0.0f, 0.0f) : Color(0.0f, 0.0f, 1.0f);
    color.mode = 2;
    color.tolerance = 5.2f;
    frame();
    EXPECT_EQ(color.last_tolerance, 5.0f);
    ASSERT_EQ(color.significant_colors.size(), m.vertices.size());

    const std::vector<Color> marker(m.vertices.size(), Color(0.0f, 1.0f, 0.0f));
    color.significant_colors = marker;
    color.tolerance = 5.9f;
    Pixels kept = frame();
    EXPECT_EQ(color.last_tolerance, 5.0f);
    EXPECT_EQ(pixel(kept, width / 2, height / 2), kGreen);

    color.tolerance = 6.0f;
    Pixels recomputed = frame();
    EXPECT_EQ(color.last_tolerance, 6.0f);
    EXPECT_FALSE(std::all_of(color.significant_colors.begin(), color.significant_colors.end(),
                             [](const Color &c) { return c[1] == 1.0f; }));
    EXPECT_EQ(census(recomputed, whole()).green, 0);
}

TEST_F(DrawingTest, LightsOfOneMesh)
{
    struct Case {
        const char *name;
        int lit, shiny, both_faces, normals_missing;
        bool lighting;
        float specular;
    };
    const Case cases[] = {
        {"shiny, both sides", 1, 1, 1, 0, true, 0.38f},
        {"dull, one side", 1, 0, 0, 0, true, 0.0f},
        {"unlit", 0, 1, 1, 0, false, 0.0f},
        {"normals one short", 1, 1, 1, 1, false, 0.0f},
        {"no normals", 1, 1, 1, -1, false, 0.0f},
    };
    ASSERT_NO_FATAL_FAILURE(show_one(Color(1.0f, 0.0f, 0.0f)));
    const std::vector<Vec3> normals = view1().mesh->normals;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TriMesh &m = *view1().mesh;
        m.normals = normals;
        m.normals.resize(c.normals_missing < 0 ? 0 : normals.size() - size_t(c.normals_missing));
        DisplayRecord &d = view1().display;
        d.lit = c.lit;
        d.shiny = c.shiny;
        d.both_faces = c.both_faces;
        glEnable(GL_LIGHTING);
        set_up_lights(view1(), d);
        ASSERT_EQ(glIsEnabled(GL_LIGHTING), c.lighting ? GL_TRUE : GL_FALSE);
        if (!c.lighting)
            continue;
        for (GLenum cap : {GL_LIGHT0, GL_LIGHT1, GL_COLOR_MATERIAL, GL_NORMALIZE})
            EXPECT_TRUE(glIsEnabled(cap)) << cap;
        auto expect4 = [](const GLfloat *got, std::initializer_list<float> want) {
            int i = 0;
            for (float w : want)
                EXPECT_FLOAT_EQ(got[i++], w);
        };
        GLfloat v[4];
        glGetMaterialfv(GL_BACK, GL_SPECULAR, v);
        expect4(v, {c.specular, c.specular, c.specular, c.specular});
        glGetMaterialfv(GL_FRONT, GL_SHININESS, v);
        EXPECT_FLOAT_EQ(v[0], 64.0f);
        glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v);
        expect4(v, {0.85f, 0.85f, 0.8f, 0.85f});
        glGetLightfv(GL_LIGHT1, GL_DIFFUSE, v);
        expect4(v, {-0.01f, -0.01f, -0.03f, -0.03f});
        glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
        expect4(v, {0.02f, 0.02f, 0.05f, 0.05f});
        GLboolean two_side = GL_FALSE;
        glGetBooleanv(GL_LIGHT_MODEL_TWO_SIDE, &two_side);
        EXPECT_EQ(two_side, c.both_faces ? GL_TRUE : GL_FALSE);
    }
}

// The wireframe pass turns front faces into blue lines over the surface
// and fills back faces blue.
TEST_F(DrawingTest, BlueWireframe)
{
    struct Case {
        const char *name;
        int wireframe, both_faces;
        bool from_behind;
        bool red, blue;
    };
    const Case cases[] = {
        {"off", 0, 1, false, true, false},
        {"on, front", 1, 1, false, true, true},
        {"on, from behind", 1, 1, true, false, true},
        {"on, from behind, back faces culled", 1, 0, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(show_one(Color(1.0f, 0.0f, 0.0f)));
        view1().display.wireframe = c.wireframe;
        view1().display.both_faces = c.both_faces;
        ViewRecord &v = *app().views;
        if (c.from_behind)
            v.view_xf = Xform::translation(0.0, 0.0, -5.0 * v.scene_sphere.radius) *
                        Xform::rotation(M_PI, 0.0, 1.0, 0.0) *
                        Xform::translation(-v.scene_sphere.center);
        const Census n = census(frame(), whole());
        EXPECT_EQ(n.red > n.area / 20, c.red);
        EXPECT_EQ(n.blue > (c.red ? 100 : n.area / 20), c.blue);
        if (!c.blue) {
            EXPECT_EQ(n.blue, 0);
        }
    }
}

// A mesh without faces: its vertices as points, no wireframe or lines even
// when asked for, and nothing marked.
TEST_F(DrawingTest, PointCloudDrawnAsPoints)
{
    ASSERT_NO_FATAL_FAILURE(show_one(Color(1.0f, 0.0f, 0.0f)));
    TriMesh *cloud = new TriMesh;
    for (int iy = 0; iy < 10; iy++)
        for (int ix = 0; ix < 10; ix++) {
            cloud->vertices.push_back(Vec3(-0.9f + 0.2f * ix, -0.9f + 0.2f * iy, 0.0f));
            cloud->normals.push_back(Vec3(0.0f, 0.0f, 1.0f));
            cloud->colors.push_back(Color(1.0f, 0.0f, 0.0f));
            cloud->principal_curv1.push_back(0.5f);
            cloud->principal_dir1.push_back(Vec3(1.0f, 0.0f, 0.0f));
            cloud->dcurv.push_back(Vec4(ix % 2 ? 1.0f : -1.0f, 0, 0, 0));
        }
    delete view1().mesh;
    view1().mesh = cloud;
    view1().display.wireframe = 1;
    app().options->ridges = app().options->valleys = 1;

    const Census n = census(frame(), whole());
    EXPECT_GE(n.red, 50);
    EXPECT_LE(n.red, 400);
    EXPECT_EQ(n.blue, 0);
    EXPECT_EQ(n.other, 0);
    mark_ridge_vertices(app());
    EXPECT_EQ(view1().ridges.marks, std::vector<bool>(100, false));
}

// Strips that name vertices outside the mesh are left out and a length
// that runs past the array ends the walk, with ridge lines on: the frame
// is the one the good strips give.
TEST_F(DrawingTest, BadStripsDrawNothingOfTheirOwn)
{
    ASSERT_NO_FATAL_FAILURE(show_one(Color(1.0f, 0.0f, 0.0f)));
    view1().feature_size = 2.0f;
    app().options->ridges = app().options->valleys = 1;
    const Pixels expected = frame();
    ASSERT_GT(census(expected, whole()).other, 0) << "no ridge or valley lines to compare";

    std::vector<int> &strips = view1().mesh->strips;
    const std::vector<int> good = strips;
    const int n = int(view1().mesh->vertices.size());
    const std::vector<std::vector<int>> front = {{3, 0, n, 1}, {4, 0, 1, -7, 2}, {}, {}};
    const std::vector<std::vector<int>> back = {{}, {}, {-1, 0, 1, 2}, {1 << 30, 0, 1, 2}};
    for (size_t i = 0; i < front.size(); i++) {
        SCOPED_TRACE(i);
        strips = front[i];
        strips.insert(strips.end(), good.begin(), good.end());
        strips.insert(strips.end(), back[i].begin(), back[i].end());
        EXPECT_TRUE(frame().data == expected.data);
    }
}

// The lines' per-vertex buffer is made only for frames that draw lines,
// and then kept with the view, so that no frame allocates it anew; the
// picture is the one it has always been.
TEST_F(DrawingTest, TheLinesBufferIsMadeOnlyForLinesAndKeptWithTheView)
{
    show_one(Color(1.0f, 0.0f, 0.0f));
    DisplayOptions &o = *app().options;
    o.threshold = 0.0f;
    const std::vector<float> &ndotv = view1().ridges.ndotv;
    frame();
    mark_ridge_vertices(app());
    frame();
    EXPECT_EQ(ndotv.capacity(), 0u) << "made without lines";

    o.ridges = 1;
    const Pixels first = frame();
    ASSERT_EQ(ndotv.size(), view1().mesh->vertices.size());
    const float *kept = ndotv.data();
    const Pixels again = frame();
    EXPECT_EQ(ndotv.data(), kept) << "made anew";
    EXPECT_TRUE(again.data == first.data);
    EXPECT_GT(std::count(first.data.begin(), first.data.end(), 13), 0) << "no line drawn";
}

// Out of memory in a frame: the lines' buffer is what a frame allocates by
// the vertex.  A frame without lines needs none; one whose buffer cannot be
// made is skipped with one message, and the program draws on once there is
// room again.
TEST_F(DrawingTest, AFrameThatRunsOutOfMemoryIsSkippedAndTheNextIsDrawn)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's own new cannot be made to fail; the release build runs "
                    "this test";
#endif
    ASSERT_NO_FATAL_FAILURE(show_one(Color(1.0f, 0.0f, 0.0f)));
    DisplayOptions &o = *app().options;
    o.threshold = 0.0f;
    const size_t per_vertex = view1().mesh->vertices.size() * sizeof(float);
    const Pixels plain = frame();

    testing::internal::CaptureStderr();
    Pixels tight;
    EXPECT_NO_THROW(tight = frame(per_vertex)) << "without lines";
    o.ridges = 1;
    EXPECT_NO_THROW(frame(per_vertex)) << "with lines";
    EXPECT_NO_THROW(frame(per_vertex)) << "with lines, again";
    o.ridges = 0;
    EXPECT_NO_THROW(frame(per_vertex)) << "without lines, after";
    o.ridges = 1;
    EXPECT_NO_THROW(frame(per_vertex)) << "with lines, once more";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(tight.data == plain.data);
    EXPECT_EQ(err, "Out of memory.\nOut of memory.\n") << "once for each run of skipped frames";

    const Pixels lines = frame();
    EXPECT_GT(std::count(lines.data.begin(), lines.data.end(), 13), 0) << "no line drawn";
}

} // namespace
