// ViewCamera: a virtual trackball (sphere of radius 0.8 joined to a
// hyperbolic sheet) turning about the depth-picked surface point, with pan,
// zoom along the eye ray, and a near plane fitted to the seen surface.
//
// [depth]   read_depth and its one-time calibration of g_max_depth
// [view]    setup_view: projection and lights
// [mouse]   mouse and the drag steps
#include "app/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "platform/platform.h"

float g_max_depth = 0.0f;

namespace {

struct Viewport {
    GLint x0, y0, w, h;
    bool empty() const { return w <= 0 || h <= 0; }
};

Viewport current_viewport()
{
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    return Viewport{v[0], v[1], v[2], v[3]};
}

const GLdouble kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Window position of an eye-space point under the current projection (with
// an identity modelview); false when the point lies in the eye's plane.
bool project_eye_point(const Vec3 &p, const GLdouble *proj, const GLint *viewport, double &wx,
                       double &wy)
{
    GLdouble wz;
    return gluProject(p[0], p[1], p[2], kIdentity, proj, viewport, &wx, &wy, &wz) == GL_TRUE;
}

// Depth samples around the cursor, in percent of the viewport size.
const int kSampleX[17] = {0, 1, -1, -1, 1, 3, -3, 0, 0, 6, -6, -6, 6, 25, -25, 0, 0};
const int kSampleY[17] = {0, 1, 1, -1, -1, 0, 0, 3, -3, 6, 6, -6, -6, 0, 0, 25, -25};

// Depth of one pixel; 0 when there is no depth buffer to read.  The pack
// state is the default while reading, so that no one's row length or skip
// setting sends the pixel anywhere but into the float.
float depth_at(GLint px, GLint py)
{
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    float d = 0.0f;
    glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    glPopClientAttrib();
    return d;
}

// Depth a cleared buffer reads back as, measured at pixel (px, py) whose
// depth is d; the pixel is cleared back to d afterwards.  Leaves the
// scissor test off and the clear depth 1.0.
void calibrate_max_depth(GLint px, GLint py, float d)
{
    // The clears must reach the buffer even if depth writes are off.
    GLboolean writes = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    glDepthMask(GL_TRUE);
    glScissor(px, py, 1, 1);
    glEnable(GL_SCISSOR_TEST);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    g_max_depth = depth_at(px, py);
    if (g_max_depth != 0.0f) {
        glClearDepth(d / g_max_depth);
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glClearDepth(1.0);
    glDepthMask(writes);
}

// trunc(v) clamped into lo .. hi, also for values no int can hold.
int clamp_trunc(double v, int lo, int hi)
{
    if (!(v > lo))
        return lo;
    if (v >= hi)
        return hi;
    return int(v);
}

bool finite(const Vec3 &v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

float seconds_since(Timestamp t) { return camera_seconds_between(camera_now(), t); }

// T(c) * R(angle, axis) * T(-c) * pose: a turn about the point c.
Xform turn_about(const Vec3 &c, float angle, const Vec3 &axis, const Xform &pose)
{
    return Xform::translation(c) * Xform::rotation(angle, axis) * Xform::translation(-c) * pose;
}

// Moves a depth with the scene, keeping one that passed the eye at the eye.
void move_depth(float &depth, float dz)
{
    depth += dz;
    if (depth < 0.0f)
        depth = 0.0f;
}

} // namespace

ViewCamera::ViewCamera() : last_time(camera_now()), light_dir(0.0f, 0.0f, 1.0f) {}

Vec3 trackball_point(float a, float b)
{
    const float r = 0.8f;
    const float r2_sphere = r * r;      // 0.64000005
    const float r2_edge = r * r / 2.0f; // 0.32000002
    float r2 = a * a + b * b;
    float z = r2 < r2_edge ? std::sqrt(r2_sphere - r2) : r2_edge / std::sqrt(r2);
    return Vec3(a, b, z);
}

// [depth]

bool ViewCamera::read_depth(int x, int y, Vec3 &point)
{
    GLint v[4] = {0, 0, 0, 0};
    GLdouble modelview[16], projection[16];
    glGetIntegerv(GL_VIEWPORT, v);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    if (v[2] <= 0 || v[3] <= 0)
        return false;

    const float c = -0.01f;
    for (int k = 0; k < 17; k++) {
        // The offsets are formed in double from the float constant, so that
        // 25 % of 100 pixels truncates to 24.
        long long sx = x - (long long)(double(c) * kSampleX[k] * v[2]);
        long long sy = y - (long long)(double(c) * kSampleY[k] * v[3]);
        GLint px = GLint(std::clamp<long long>(sx, v[0], v[0] + v[2] - 1));
        GLint py = GLint(std::clamp<long long>(sy, v[1], v[1] + v[3] - 1));

        float depth = depth_at(px, py);
        if (g_max_depth == 0.0f) {
            calibrate_max_depth(px, py, depth);
            if (g_max_depth == 0.0f)
                return false;
        }

        float d = depth / g_max_depth;
        if (!(d > 0.0001f && d < 0.9999f))
            continue;
        GLdouble ox, oy, oz;
        if (gluUnProject(px, py, d, modelview, projection, v, &ox, &oy, &oz) != GL_TRUE)
            continue;
        point = Vec3(ox, oy, oz);
        return true;
    }
    return false;
}

// [view]

void ViewCamera::setup_view(const Vec3 &center, float size)
{
    Viewport vp = current_viewport();
    if (vp.empty())
        return;

    Vec3 p;
    if (read_depth(vp.w / 2, vp.h / 2, p))
        surface_depth = -p[2];

    float zfar = std::max(size / 10.0f, size - center[2]);
    float znear0 = std::max(size / 10000.0f, -(center[2] + size));
    surface_depth = std::min(surface_depth, zfar);
    surface_depth = std::max(surface_depth, znear0);
    surface_depth = std::max(surface_depth, zfar / 10000.0f);
    float znear = std::max(znear0, surface_depth / 10.0f);

    double diag = std::sqrt(double(vp.w * vp.w + vp.h * vp.h));
    double right = znear * (0.5 * fov * vp.w / diag);
    double top = znear * (0.5 * fov * vp.h / diag);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-right, right, -top, top, znear, zfar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // With an identity modelview these positions are eye coordinates.
    const Vec3 &l = light_dir;
    const GLfloat pos[6][4] = {
        {l[0], l[1], l[2], 0.0f},  {-l[0], -l[1], -l[2], 0.0f}, {l[2], 0.0f, -l[0], 0.0f},
        {-l[2], 0.0f, l[0], 0.0f}, {0.0f, l[2], -l[1], 0.0f},   {0.0f, -l[2], l[1], 0.0f},
    };
    for (int i = 0; i < 6; i++)
        glLightfv(GLenum(GL_LIGHT0 + i), GL_POSITION, pos[i]);
}

// [mouse]

void ViewCamera::mouse(int x, int y, int mode, const Vec3 &center, float size, Xform &pose)
{
    if (mode == CAMERA_RELEASE && last_mode == CAMERA_RELEASE)
        return;
    Viewport vp = current_viewport();
    if (vp.empty())
        return;
    int gy = vp.y0 + vp.h - 1 - y;

    spinning = false;
    if (mode != last_mode && mode != CAMERA_RELEASE)
        start_drag(x, gy, center, size);

    switch (mode) {
    case CAMERA_ROTATE:
        if (last_mode == CAMERA_RELEASE)
            spin_speed = 0.0f;
        else if (last_mode == CAMERA_ROTATE)
            rotate(x, gy, pose);
        break;
    case CAMERA_RELEASE:
        if (last_mode == CAMERA_ROTATE)
            check_spin();
        break;
    case CAMERA_PAN:
        if (last_mode == CAMERA_PAN)
            pan(x, gy, pose);
        break;
    case CAMERA_ZOOM:
        if (last_mode == CAMERA_ZOOM)
            drag_zoom(x, gy, pose);
        break;
    case CAMERA_WHEEL_AWAY:
    case CAMERA_WHEEL_CLOSER:
        wheel_zoom(mode, pose);
        break;
    case CAMERA_LIGHT:
        move_light(x, gy);
        break;
    default:
        break;
    }

    last_x = x;
    last_y = gy;
    last_mode = mode;
    last_time = camera_now();
}

void ViewCamera::start_drag(int x, int gy, const Vec3 &center, float size)
{
    GLint v[4] = {0, 0, 0, 0};
    GLdouble proj[16];
    glGetIntegerv(GL_VIEWPORT, v);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    const GLint x0 = v[0], y0 = v[1], w = v[2], h = v[3];
    const int wmax = std::max(w, h);
    pixel_scale = float(2.0 / std::max(w * proj[0], h * proj[5]));

    Vec3 p;
    click_depth = read_depth(x, gy, p) ? -p[2] : surface_depth;

    // The rectangle the view sphere covers on screen, or the whole viewport.
    int xlo = x0, xhi = x0 + w, ylo = y0, yhi = y0 + h;
    float R = float(wmax);
    double cwx, cwy;
    if (center[2] < 0.0f && size < length(center) && project_eye_point(center, proj, v, cwx, cwy)) {
        R = (size / -center[2]) / pixel_scale;
        xlo = clamp_trunc(cwx - R, x0, x0 + w);
        xhi = clamp_trunc(cwx + R, x0, x0 + w);
        ylo = clamp_trunc(cwy - R, y0, y0 + h);
        yhi = clamp_trunc(cwy + R, y0, y0 + h);
    }
    int cx = (xlo + xhi) / 2, cy = (ylo + yhi) / 2;

    // The eye ray through the rectangle's centre.
    GLdouble ox, oy, oz;
    Vec3 dir(0.0f, 0.0f, -1.0f);
    if (gluUnProject(cx, cy, 1.0, kIdentity, proj, v, &ox, &oy, &oz) == GL_TRUE) {
        dir = Vec3(ox, oy, oz);
        normalize(dir);
    }
    float k = 1.0f + 0.2f * fov;
    float t = read_depth(cx, cy, p) ? k * p[2] / dir[2] : -k * click_depth / dir[2];
    Vec3 picked = t * dir;

    float u = std::clamp(2.0f * R / float(wmax) - 1.0f, 0.0f, 1.0f);
    spin_center = u * picked + (1.0f - u) * center;

    double tx = x0 + 0.5 * w, ty = y0 + 0.5 * h;
    project_eye_point(spin_center, proj, v, tx, ty);
    trackball_center[0] = float(tx);
    trackball_center[1] = float(ty);
    trackball_size = std::clamp(R, 0.3f * float(wmax), 0.7f * float(wmax));
}

void ViewCamera::rotate(int x, int gy, Xform &pose)
{
    float a0x = (float(last_x) - trackball_center[0]) / trackball_size;
    float a0y = (float(last_y) - trackball_center[1]) / trackball_size;
    float a1x = (float(x) - trackball_center[0]) / trackball_size;
    float a1y = (float(gy) - trackball_center[1]) / trackball_size;
    spin_axis = cross(trackball_point(a0x, a0y), trackball_point(a1x, a1y));
    float dx = a1x - a0x, dy = a1y - a0y;
    float angle = std::sqrt(dx * dx + dy * dy);
    pose = turn_about(spin_center, angle, spin_axis, pose);

    float dt = seconds_since(last_time);
    if (dt > 0.1f)
        spin_speed = angle / 0.1f;
    else
        spin_speed = angle / 0.1f + spin_speed * (1.0f - dt / 0.1f);
}

void ViewCamera::check_spin()
{
    float dt = seconds_since(last_time);
    if (dt < 0.1f && std::fabs(spin_speed) > 0.05f)
        spinning = true;
}

bool ViewCamera::auto_spin(Xform &pose)
{
    if (!spinning)
        return false;
    float angle = spin_speed * seconds_since(last_time);
    pose = turn_about(spin_center, angle, spin_axis, pose);
    last_time = camera_now();
    return true;
}

void ViewCamera::pan(int x, int gy, Xform &pose)
{
    float s = pixel_scale * click_depth;
    pose = Xform::translation(float(x - last_x) * s, float(gy - last_y) * s, 0.0f) * pose;
}

void ViewCamera::drag_zoom(int x, int gy, Xform &pose)
{
    double f = (5.0 / fov) * pixel_scale * ((x - last_x) - (gy - last_y));
    float z = float((std::exp(-f) - 1.0) * click_depth);
    // Along the ray to spin_center; when that has no direction (both depth
    // picks failed at depth 0), along the view axis.
    float len = length(spin_center);
    Vec3 step = len > 0.0f && std::isfinite(len) ? spin_center * z / len : Vec3(0.0f, 0.0f, -z);
    if (finite(step))
        pose = Xform::translation(step) * pose;
    move_depth(surface_depth, z);
    move_depth(click_depth, z);
}

void ViewCamera::wheel_zoom(int mode, Xform &pose)
{
    float z = 0.2f * click_depth;
    if (mode == CAMERA_WHEEL_AWAY)
        z = -z;
    pose = Xform::translation(0.0f, 0.0f, z) * pose;
    move_depth(surface_depth, -z);
    move_depth(click_depth, -z);
}

void ViewCamera::move_light(int x, int gy)
{
    Viewport vp = current_viewport();
    float fx = 2.0f * float(x - vp.x0) / float(vp.w) - 1.0f;
    float fy = 2.0f * float(gy - vp.y0) / float(vp.h) - 1.0f;
    float r = std::sqrt(fx * fx + fy * fy);
    // 3.1405926, not pi, on purpose: at the rim sin(theta) stays about 0.001,
    // so the light still leans towards the cursor's side instead of every
    // rim point giving the same light straight from behind.
    float theta = std::min(r, 1.0f) * 3.1405926f;
    float phi = std::atan2(fy, fx);
    light_dir = Vec3(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta),
                     std::cos(theta));
}
