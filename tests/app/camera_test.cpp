// ViewCamera in a real GLUT window with a real depth buffer (Xvfb and Mesa's
// software OpenGL under CI).
#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <climits>
#include <cmath>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "app/camera.h"
#include "platform/platform.h"

namespace {

const int kWidth = 800, kHeight = 600;

class CameraTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char *display = std::getenv("DISPLAY");
        if (!display || !*display)
            return;
#if defined(__SANITIZE_ADDRESS__)
        // What the GL driver allocates for the window it keeps to the end.
        __lsan::ScopedDisabler driver_allocations;
#endif
        if (!glutGet(GLUT_INIT_STATE)) {
            static int argc = 1;
            static char arg0[] = "camera_test";
            static char *argv[] = {arg0, nullptr};
            glutInit(&argc, argv);
            // Closing freeglut at exit lets the GL driver free what it
            // holds, so that the leak checker sees only our own allocations.
            atexit([] {
                if (glutGet(GLUT_INIT_STATE))
                    glutExit();
            });
        }
        glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
        glutInitWindowSize(kWidth, kHeight);
        window_ = glutCreateWindow("camera test");
        glutDisplayFunc([] {});
        // One frame of everything the tests use, so that the driver sets up
        // its lazily made state here.
        glViewport(0, 0, kWidth, kHeight);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_plane(0.5f);
        set_pixel_depth(0, 0, 0.5);
        pixel_depth(0, 0);
        GLfloat light[4] = {0, 0, 1, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        glFinish();
    }

    // freeglut stays up for the other tests of this program.
    static void TearDownTestSuite()
    {
        if (window_)
            glutDestroyWindow(window_);
        window_ = 0;
    }

    void SetUp() override
    {
        if (!window_)
            GTEST_SKIP() << "no X display";
        glutSetWindow(window_);
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_SCISSOR_TEST);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // A plane at eye depth z covering the view, drawn with the current
    // matrices.
    static void draw_plane(float z)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        float s = -10.0f * z;
        glBegin(GL_QUADS);
        glVertex3f(-s, -s, z);
        glVertex3f(s, -s, z);
        glVertex3f(s, s, z);
        glVertex3f(-s, s, z);
        glEnd();
        glDisable(GL_DEPTH_TEST);
        glFinish();
    }

    // Sets the depth of one pixel exactly.
    static void set_pixel_depth(int x, int y, double depth)
    {
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, 1, 1);
        glClearDepth(depth);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glClearDepth(1.0);
    }

    static float pixel_depth(int x, int y)
    {
        float d = -1.0f;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    }

    // Near and far planes of the current frustum.
    static void frustum_planes(double &znear, double &zfar)
    {
        GLdouble p[16];
        glGetDoublev(GL_PROJECTION_MATRIX, p);
        znear = p[14] / (p[10] - 1.0);
        zfar = p[14] / (p[10] + 1.0);
    }

    static int window_;
};

int CameraTest::window_ = 0;

void expect_vec(const Vec3 &v, float x, float y, float z, float tol)
{
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

TEST(ViewCamera, FreshCameraAndTrackballSurface)
{
    ViewCamera cam;
    EXPECT_FLOAT_EQ(cam.fov, 0.7f);
    expect_vec(cam.light_dir, 0, 0, 1, 0);
    EXPECT_EQ(cam.surface_depth, 0.0f);
    EXPECT_EQ(cam.click_depth, 0.0f);
    EXPECT_EQ(cam.last_mode, 0);
    EXPECT_FALSE(cam.spinning);
    EXPECT_LE(cam.last_time, camera_now());

    // The sphere of radius 0.8 (0.8^2 rounded to 0.64000005) inside
    // r^2 < 0.32000002, the sheet z = 0.32000002 / r outside; they meet.
    struct Case {
        float a, b, z;
    };
    for (const Case &c : {Case{0, 0, std::sqrt(0.64000005f)}, Case{0.5f, 0, std::sqrt(0.39000005f)},
                          Case{0.6f, 0, 0.32000002f / 0.6f}, Case{3, 4, 0.32000002f / 5}}) {
        SCOPED_TRACE(c.a);
        Vec3 p = trackball_point(c.a, c.b);
        EXPECT_EQ(p[0], c.a);
        EXPECT_EQ(p[1], c.b);
        EXPECT_FLOAT_EQ(p[2], c.z);
    }
    float edge = std::sqrt(0.32000002f);
    EXPECT_NEAR(trackball_point(edge * 0.99999f, 0)[2], trackball_point(edge * 1.00001f, 0)[2],
                1e-4);
}

TEST_F(CameraTest, PickOnDrawnPlaneFindsItAndCalibratesOnce)
{
    g_max_depth = 0.0f;
    ViewCamera cam;
    cam.setup_view(Vec3(0, 0, -5), 1.0f);
    draw_plane(-4.5f);
    float before = pixel_depth(400, 300);

    Vec3 p;
    ASSERT_TRUE(cam.read_depth(400, 300, p));
    expect_vec(p, 0, 0, -4.5f, 1e-3f);
    // 24-bit depth: a cleared buffer reads 1.0; the probed pixel is restored
    // and the calibration leaves the scissor test off and clear depth 1.
    EXPECT_EQ(g_max_depth, 1.0f);
    EXPECT_EQ(pixel_depth(400, 300), before);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GLfloat clear_depth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clear_depth);
    EXPECT_EQ(clear_depth, 1.0f);

    // Picks at other places of the plane unproject onto it.
    ASSERT_TRUE(cam.read_depth(100, 500, p));
    EXPECT_NEAR(p[2], -4.5f, 1e-3);
    EXPECT_LT(p[0], 0.0f);
    EXPECT_GT(p[1], 0.0f);
}

// With identity matrices a window point (px, py) of a 100 x 100 viewport
// unprojects to (px / 50 - 1, py / 50 - 1, 2 d - 1).
struct SampleCase {
    const char *name;
    int x, y;                                 // where the pick is asked
    std::vector<std::pair<int, int>> surface; // the only pixels holding a surface
    bool found;
    int px, py; // the pixel the pick reports
};

void PrintTo(const SampleCase &c, std::ostream *os) { *os << c.name; }

class CameraSamples : public CameraTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(CameraSamples, FirstSampleOnSurfaceWins)
{
    const SampleCase &c = GetParam();
    glViewport(0, 0, 100, 100);
    for (auto [x, y] : c.surface)
        set_pixel_depth(x, y, 0.25);
    ViewCamera cam;
    Vec3 p;
    ASSERT_EQ(cam.read_depth(c.x, c.y, p), c.found);
    if (c.found) {
        EXPECT_NEAR((p[0] + 1.0f) * 50.0f, c.px, 1e-3);
        EXPECT_NEAR((p[1] + 1.0f) * 50.0f, c.py, 1e-3);
        EXPECT_NEAR(p[2], -0.5f, 1e-6);
    }
}

// The offsets are percentages of 100 pixels scaled by the float -0.01 and
// truncated: 1 % gives 0, 3 % gives 2, 6 % gives 5 and 25 % gives 24.
INSTANTIATE_TEST_SUITE_P(
    Pattern, CameraSamples,
    ::testing::Values(
        SampleCase{"centre", 50, 50, {{50, 50}}, true, 50, 50},
        SampleCase{"one_percent_is_no_offset", 50, 50, {{51, 51}, {49, 49}}, false, 0, 0},
        SampleCase{"three_percent_right", 50, 50, {{52, 50}}, true, 52, 50},
        SampleCase{"three_percent_down", 50, 50, {{50, 48}}, true, 50, 48},
        SampleCase{"six_percent_diagonal", 50, 50, {{45, 55}}, true, 45, 55},
        SampleCase{"quarter_right_is_24", 50, 50, {{74, 50}, {75, 50}}, true, 74, 50},
        SampleCase{"quarter_left_is_24", 50, 50, {{26, 50}}, true, 26, 50},
        SampleCase{"quarter_up", 50, 50, {{50, 74}}, true, 50, 74},
        SampleCase{"table_order", 50, 50, {{50, 26}, {74, 50}, {55, 45}}, true, 55, 45},
        SampleCase{"clamped_into_viewport", 95, 50, {{99, 50}}, true, 99, 50},
        SampleCase{"outside_clamped_to_edge", 130, -20, {{99, 0}}, true, 99, 0},
        SampleCase{"far_outside", INT_MAX, INT_MIN, {{99, 0}}, true, 99, 0},
        SampleCase{"background_only", 50, 50, {}, false, 0, 0}),
    [](const ::testing::TestParamInfo<SampleCase> &i) { return std::string(i.param.name); });

TEST_F(CameraTest, CalibrationMeasuresEvenWithDepthWritesOff)
{
    g_max_depth = 0.0f;
    glViewport(0, 0, 100, 100);
    set_pixel_depth(50, 50, 0.25);
    glDepthMask(GL_FALSE);
    ViewCamera cam;
    Vec3 p;
    EXPECT_TRUE(cam.read_depth(50, 50, p));
    EXPECT_EQ(g_max_depth, 1.0f);
    EXPECT_NEAR(p[2], -0.5f, 1e-6);
    GLboolean writes = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_EQ(writes, GL_FALSE);
    glDepthMask(GL_TRUE);
    EXPECT_EQ(pixel_depth(50, 50), 0.25f);
}

TEST_F(CameraTest, PickIgnoresCallersPixelPackState)
{
    glViewport(0, 0, 100, 100);
    set_pixel_depth(50, 50, 0.25);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 1000);
    glPixelStorei(GL_PACK_ROW_LENGTH, 1000);
    glPixelStorei(GL_PACK_SKIP_ROWS, 1000);
    ViewCamera cam;
    Vec3 p;
    EXPECT_TRUE(cam.read_depth(50, 50, p));
    EXPECT_NEAR(p[2], -0.5f, 1e-6);
    GLint skip = 0;
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &skip);
    EXPECT_EQ(skip, 1000);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
}

TEST_F(CameraTest, DepthsAtTheEndsOfTheRangeAreBackground)
{
    glViewport(0, 0, 100, 100);
    ViewCamera cam;
    Vec3 p;
    for (double d : {0.99995, 0.00005}) {
        SCOPED_TRACE(d);
        glClearDepth(d);
        glClear(GL_DEPTH_BUFFER_BIT);
        EXPECT_FALSE(cam.read_depth(50, 50, p));
    }
    glClearDepth(0.9998);
    glClear(GL_DEPTH_BUFFER_BIT);
    EXPECT_TRUE(cam.read_depth(50, 50, p));
}

struct ProjectionCase {
    const char *name;
    int w, h;
    Vec3 center;
    float size;
    float plane;   // eye depth of a drawn plane, 0 for nothing drawn
    float surface; // expected surface_depth
    float znear, zfar;
};

void PrintTo(const ProjectionCase &c, std::ostream *os) { *os << c.name; }

class CameraProjection : public CameraTest, public ::testing::WithParamInterface<ProjectionCase> {};

TEST_P(CameraProjection, PlanesFitSphereAndSurface)
{
    const ProjectionCase &c = GetParam();
    glViewport(0, 0, c.w, c.h);
    ViewCamera cam;
    cam.setup_view(c.center, c.size);
    if (c.plane != 0.0f) {
        draw_plane(c.plane);
        cam.setup_view(c.center, c.size); // picks what the last frame left
    }
    EXPECT_NEAR(cam.surface_depth, c.surface, 1e-3f * c.surface);
    double znear, zfar;
    frustum_planes(znear, zfar);
    EXPECT_NEAR(znear, c.znear, 1e-4 * c.znear);
    // GL keeps the matrix in single precision, which blurs far for tiny near.
    EXPECT_NEAR(zfar, c.zfar, 1e-3 * c.zfar);

    // The near window's half-diagonal is 0.5 * fov * near.
    GLdouble p[16], m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    double diag = std::sqrt(double(c.w * c.w + c.h * c.h));
    EXPECT_NEAR(1.0 / p[0], 0.5 * 0.7 * c.w / diag, 1e-6);
    EXPECT_NEAR(1.0 / p[5], 0.5 * 0.7 * c.h / diag, 1e-6);
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m[i], i % 5 == 0 ? 1.0 : 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Spheres, CameraProjection,
    ::testing::Values(
        // Nothing drawn yet: surface_depth = max(near0, far / 10000).
        ProjectionCase{"fresh_sphere_ahead", 800, 600, Vec3(0, 0, -5), 1, 0, 4, 4, 6},
        ProjectionCase{"surface_at_4_5", 800, 600, Vec3(0, 0, -5), 1, -4.5f, 4.5f, 4, 6},
        ProjectionCase{"far_sphere", 800, 600, Vec3(0, 0, -100), 1, 0, 99, 99, 101},
        ProjectionCase{"sphere_around_eye", 800, 600, Vec3(0, 0, 0.5f), 2, 0, 0.0002f, 0.0002f,
                       1.5f},
        // A surface much farther than 10^4 near planes reads as background.
        ProjectionCase{"sphere_around_eye_surface_far", 800, 600, Vec3(0, 0, 0.5f), 2, -1, 0.0002f,
                       0.0002f, 1.5f},
        ProjectionCase{"sphere_around_eye_surface_near", 800, 600, Vec3(0, 0, 0.5f), 2, -0.5f, 0.5f,
                       0.05f, 1.5f},
        ProjectionCase{"sphere_behind_eye", 800, 600, Vec3(0, 0, 10), 1, 0, 0.0001f, 0.0001f, 0.1f},
        ProjectionCase{"square_viewport", 100, 100, Vec3(0, 0, -5), 1, 0, 4, 4, 6}),
    [](const ::testing::TestParamInfo<ProjectionCase> &i) { return std::string(i.param.name); });

TEST_F(CameraTest, ExampleViewport800By600)
{
    ViewCamera cam;
    cam.setup_view(Vec3(0, 0, -5), 1.0f);
    // diag 1000: right = near * 0.28, top = near * 0.21.
    GLdouble p[16];
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    EXPECT_NEAR(4.0 / p[0], 4.0 * 0.28, 1e-6);
    EXPECT_NEAR(4.0 / p[5], 4.0 * 0.21, 1e-6);
}

TEST_F(CameraTest, SixLightsAroundTheLightDirection)
{
    for (const Vec3 &l : {Vec3(0, 0, 1), Vec3(0.48f, 0.6f, 0.64f)}) {
        SCOPED_TRACE(l[1]);
        ViewCamera cam;
        cam.light_dir = l;
        cam.setup_view(Vec3(0, 0, -5), 1.0f);
        const float expected[6][3] = {{l[0], l[1], l[2]}, {-l[0], -l[1], -l[2]}, {l[2], 0, -l[0]},
                                      {-l[2], 0, l[0]},   {0, l[2], -l[1]},      {0, -l[2], l[1]}};
        for (int i = 0; i < 6; i++) {
            GLfloat pos[4];
            glGetLightfv(GLenum(GL_LIGHT0 + i), GL_POSITION, pos);
            for (int k = 0; k < 3; k++)
                EXPECT_FLOAT_EQ(pos[k], expected[i][k]) << "light " << i;
            EXPECT_EQ(pos[3], 0.0f) << "light " << i;
        }
    }
}

// A camera set up on the sphere of radius 1 five units ahead, looking at a
// plane 4.5 units away: pixel_scale = fov / diag = 0.0007, click depth 4.5.
class CameraDrag : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        if (IsSkipped())
            return;
        cam.setup_view(center, size);
        draw_plane(-4.5f);
    }
    // A drag from (x0, y0) to (x1, y1), window y counted down.
    void drag(int mode, int x0, int y0, int x1, int y1)
    {
        cam.mouse(x0, y0, mode, center, size, pose);
        cam.mouse(x1, y1, mode, center, size, pose);
    }
    Vec3 moved(const Vec3 &p) const { return pose * p; }

    ViewCamera cam;
    Vec3 center = Vec3(0, 0, -5);
    float size = 1.0f;
    Xform pose;
};

TEST_F(CameraDrag, DragStartSetsUpTrackballOnSphere)
{
    cam.mouse(400, 299, CAMERA_ROTATE, center, size, pose);
    EXPECT_NEAR(cam.pixel_scale, 0.0007f, 1e-9);
    EXPECT_NEAR(cam.click_depth, 4.5f, 1e-3);
    // The sphere covers 285.7 pixels of radius: less than half the viewport,
    // so the turn is about its centre.
    expect_vec(cam.spin_center, 0, 0, -5, 1e-5f);
    EXPECT_NEAR(cam.trackball_center[0], 400, 1e-3);
    EXPECT_NEAR(cam.trackball_center[1], 300, 1e-3);
    EXPECT_NEAR(cam.trackball_size, 0.2f / 0.0007f, 1e-2);
    // The first event of a drag moves nothing.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(pose[i], Xform()[i]);
}

TEST_F(CameraDrag, RotationTurnsAboutSpinCentre)
{
    struct Case {
        const char *name;
        int x1, y1;
        Vec3 near_point; // where (0, 0, -4) goes, with a = 20 / 285.714 radians
    };
    const float a = 20.0f * 0.0007f / 0.2f;
    for (const Case &c : {Case{"right", 420, 299, Vec3(std::sin(a), 0, -5 + std::cos(a))},
                          Case{"up", 400, 279, Vec3(0, std::sin(a), -5 + std::cos(a))},
                          Case{"left", 380, 299, Vec3(-std::sin(a), 0, -5 + std::cos(a))}}) {
        SCOPED_TRACE(c.name);
        ViewCamera fresh;
        cam = fresh;
        pose = Xform();
        drag(CAMERA_ROTATE, 400, 299, c.x1, c.y1);
        expect_vec(moved(Vec3(0, 0, -5)), 0, 0, -5, 1e-5f);
        expect_vec(moved(Vec3(0, 0, -4)), c.near_point[0], c.near_point[1], c.near_point[2], 1e-4f);
    }
}

TEST_F(CameraDrag, PanFollowsTheSurfaceUnderTheCursor)
{
    drag(CAMERA_PAN, 400, 300, 410, 290);
    // Ten pixels right and up at depth 4.5: 10 * 0.0007 * 4.5 each.
    expect_vec(moved(Vec3(0, 0, 0)), 0.0315f, 0.0315f, 0, 1e-5f);
}

TEST_F(CameraDrag, DragZoomScalesPickedDistance)
{
    // Right or down zooms in, left or up zooms out: f = (5 / fov) * 0.0007 * 10.
    struct Case {
        const char *name;
        int x1, y1;
        float f;
    };
    for (const Case &c : {Case{"right", 410, 300, 0.05f}, Case{"down", 400, 310, 0.05f},
                          Case{"up", 400, 290, -0.05f}, Case{"right_and_up", 410, 290, 0.0f}}) {
        SCOPED_TRACE(c.name);
        ViewCamera fresh;
        cam = fresh;
        cam.setup_view(center, size);
        float surface = cam.surface_depth;
        pose = Xform();
        drag(CAMERA_ZOOM, 400, 300, c.x1, c.y1);
        float z = 4.5f * (std::exp(-c.f) - 1.0f);
        EXPECT_NEAR(cam.click_depth, 4.5f * std::exp(-c.f), 1e-3);
        EXPECT_NEAR(cam.surface_depth, surface + z, 1e-3);
        // Along the ray to the spin centre (0, 0, -5).
        expect_vec(moved(Vec3(0, 0, 0)), 0, 0, -z, 1e-3f);
    }
}

TEST_F(CameraDrag, ZoomNeverPutsDepthsBehindTheEye)
{
    drag(CAMERA_ZOOM, 0, 300, 799, 300);
    EXPECT_GE(cam.click_depth, 0.0f);
    EXPECT_EQ(cam.surface_depth, 0.0f); // 4 - 4.5 * (1 - e^-4) < 0
}

TEST_F(CameraDrag, ZoomWithoutDirectionMovesAlongViewAxis)
{
    // Nothing under the cursor and no depth left: the spin centre is the eye
    // itself, and the zoom must not divide by its length.
    glClear(GL_DEPTH_BUFFER_BIT);
    cam.surface_depth = 0.0f;
    Vec3 behind(0, 0, 1);
    cam.mouse(400, 300, CAMERA_ZOOM, behind, 0.5f, pose);
    expect_vec(cam.spin_center, 0, 0, 0, 0);
    cam.mouse(500, 300, CAMERA_ZOOM, behind, 0.5f, pose);
    for (int i = 0; i < 16; i++) {
        EXPECT_TRUE(std::isfinite(pose[i]));
        EXPECT_EQ(pose[i], Xform()[i]);
    }
}

TEST_F(CameraTest, WheelStepsAreAFifthOfThePickedDistance)
{
    // A sphere of radius 4 five units ahead (near plane 1) over a plane at 2.
    const Vec3 center(0, 0, -5);
    struct Case {
        int mode;
        float click[4], surface[4], pose_z[4];
    };
    for (const Case &c : {Case{CAMERA_WHEEL_CLOSER,
                               {1.6f, 1.28f, 1.024f, 0.8192f},
                               {0.6f, 0.28f, 0.024f, 0},
                               {0.4f, 0.72f, 0.976f, 1.1808f}},
                          Case{CAMERA_WHEEL_AWAY,
                               {2.4f, 2.88f, 3.456f, 4.1472f},
                               {1.4f, 1.88f, 2.456f, 3.1472f},
                               {-0.4f, -0.88f, -1.456f, -2.1472f}}}) {
        SCOPED_TRACE(c.mode);
        ViewCamera cam;
        Xform pose;
        glClear(GL_DEPTH_BUFFER_BIT);
        cam.setup_view(center, 4.0f);
        ASSERT_NEAR(cam.surface_depth, 1.0f, 1e-6);
        draw_plane(-2.0f);
        for (int i = 0; i < 4; i++) {
            cam.mouse(400, 300, c.mode, center, 4.0f, pose);
            EXPECT_NEAR(cam.click_depth, c.click[i], 1e-3) << i;
            EXPECT_NEAR(cam.surface_depth, c.surface[i], 1e-3) << i;
            expect_vec(pose * Vec3(0, 0, 0), 0, 0, c.pose_z[i], 1e-3f);
        }
    }
}

TEST_F(CameraTest, BigSphereTurnsAboutPickedSurface)
{
    // Radius on screen R = (size / 5) / 0.0007; u = 2 R / 800 - 1 blends the
    // picked point C (1.14 times the surface point) with the sphere centre.
    struct Case {
        const char *name;
        Vec3 center;
        float size, plane;
        float spin_z, trackball_size;
    };
    const float k = 1.0f + 0.2f * 0.7f;
    const float R = 1.75f / 5.0f / 0.0007f, u = 2.0f * R / 800.0f - 1.0f;
    for (const Case &c :
         {Case{"fills_view", Vec3(0, 0, -5), 4, -2, -2 * k, 560},
          Case{"eye_inside", Vec3(0, 0, 0.5f), 2, -0.5f, -0.5f * k, 560},
          Case{"blend", Vec3(0, 0, -5), 1.75f, -3.5f, u * (-3.5f * k) + (1 - u) * -5, R}}) {
        SCOPED_TRACE(c.name);
        ViewCamera cam;
        Xform pose;
        cam.setup_view(c.center, c.size);
        draw_plane(c.plane);
        cam.mouse(400, 299, CAMERA_ROTATE, c.center, c.size, pose);
        expect_vec(cam.spin_center, 0, 0, c.spin_z, 2e-3f);
        EXPECT_NEAR(cam.trackball_size, c.trackball_size, 0.5f);
    }
}

TEST_F(CameraTest, SphereBesideTheEyeClampsItsScreenRectangleToTheViewport)
{
    // A sphere just ahead of the eye plane, off to one side: its radius on
    // screen (about 1.4e10 pixels) and its projected centre lie far beyond
    // what an int holds.  Its rectangle is the viewport edge on its side, so
    // with nothing under the cursor the turn is about the point 1.14 x 4
    // units along the ray through that edge's middle.
    struct Case {
        const char *name;
        float side;
    };
    for (const Case &c : {Case{"right", 10}, Case{"left", -10}}) {
        SCOPED_TRACE(c.name);
        ViewCamera cam;
        Xform pose;
        cam.setup_view(Vec3(0, 0, -5), 1); // near 4 with nothing drawn
        ASSERT_NEAR(cam.surface_depth, 4.0f, 1e-6);
        const Vec3 beside(c.side, 0, -1e-7f);
        cam.mouse(400, 299, CAMERA_ROTATE, beside, 1, pose);
        expect_vec(cam.spin_center, c.side > 0 ? 1.2768f : -1.2768f, 0, -4.56f, 1e-4f);
        EXPECT_NEAR(cam.trackball_size, 560, 1e-3);
    }
}

TEST_F(CameraTest, LightFollowsCursorOverInscribedCircle)
{
    struct Case {
        const char *name;
        int x, y; // y down; window y up is 599 - y
        Vec3 light;
        float tol;
    };
    // 3.1405926, not pi: the edge stops just short of (0, 0, -1).
    const float edge = std::sin(3.1405926f);
    for (const Case &c : {Case{"centre", 400, 299, Vec3(0, 0, 1), 0},
                          Case{"half_right", 600, 299, Vec3(1, 0, 0), 1e-3f},
                          Case{"top_edge", 400, -1, Vec3(0, edge, -1), 1e-6f},
                          Case{"outside_corner", 800, -1,
                               Vec3(edge * 0.70710678f, edge * 0.70710678f, -1), 1e-6f}}) {
        SCOPED_TRACE(c.name);
        ViewCamera cam;
        Xform pose;
        cam.mouse(c.x, c.y, CAMERA_LIGHT, Vec3(0, 0, -5), 1, pose);
        expect_vec(cam.light_dir, c.light[0], c.light[1], c.light[2], c.tol);
        if (c.light[2] == -1) {
            EXPECT_GT(cam.light_dir[2], -1.0f);
        }
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(pose[i], Xform()[i]);
    }
}

TEST_F(CameraDrag, ReleaseAfterReleaseChangesNothing)
{
    cam.last_time = 12345;
    cam.last_x = 7;
    cam.mouse(400, 300, CAMERA_RELEASE, center, size, pose);
    EXPECT_EQ(cam.last_time, 12345);
    EXPECT_EQ(cam.last_x, 7);
}

TEST_F(CameraDrag, ReleaseWhileMovingSpinsUntilNextEvent)
{
    const Timestamp second = 1000000000;
    struct Case {
        const char *name;
        Timestamp released_after; // counter ticks from the last motion
        float speed;
        bool spins;
    };
    // Readings are set relative to now, so that no case depends on how fast
    // the test runs.
    for (const Case &c :
         {Case{"quick_release", -second, 0.7f, true}, Case{"late_release", second / 5, 0.7f, false},
          Case{"slow_drag", -second, 0.04f, false}}) {
        SCOPED_TRACE(c.name);
        ViewCamera fresh;
        cam = fresh;
        pose = Xform();
        cam.mouse(400, 299, CAMERA_ROTATE, center, size, pose);
        cam.last_time = camera_now() - second; // a slow first step: speed = angle / 0.1
        cam.mouse(420, 299, CAMERA_ROTATE, center, size, pose);
        EXPECT_NEAR(cam.spin_speed, 10.0f * 20.0f * 0.0007f / 0.2f, 1e-4);
        cam.spin_speed = c.speed;
        cam.last_time = camera_now() - c.released_after;
        cam.mouse(420, 299, CAMERA_RELEASE, center, size, pose);
        EXPECT_EQ(cam.spinning, c.spins);

        Xform before = pose;
        cam.last_time = camera_now() - second / 10;
        EXPECT_EQ(cam.auto_spin(pose), c.spins);
        EXPECT_EQ(pose[0] != before[0] || pose[2] != before[2], c.spins);
        if (c.spins) {
            cam.mouse(420, 299, CAMERA_PAN, center, size, pose);
            EXPECT_FALSE(cam.spinning);
        }
    }
}

TEST_F(CameraTest, EmptyViewportLeavesEverythingAlone)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, 1, 10);
    glMatrixMode(GL_MODELVIEW);
    GLdouble before[16], after[16];
    glGetDoublev(GL_PROJECTION_MATRIX, before);
    for (auto [w, h] : {std::pair{0, 0}, {800, 0}, {0, 600}}) {
        SCOPED_TRACE(w);
        glViewport(0, 0, w, h);
        ViewCamera cam;
        Xform pose;
        cam.setup_view(Vec3(0, 0, -5), 1);
        glGetDoublev(GL_PROJECTION_MATRIX, after);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(after[i], before[i]);
        for (int mode : {1, 1, 0, 2, 2, 3, 3, 5, 6}) {
            cam.mouse(10, 10, mode, Vec3(0, 0, -5), 1, pose);
        }
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(pose[i], Xform()[i]);
        EXPECT_EQ(cam.last_mode, 0);
        expect_vec(cam.light_dir, 0, 0, 1, 0);
    }
}

} // namespace
