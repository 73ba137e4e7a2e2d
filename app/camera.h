// ViewCamera: the mouse-driven trackball camera of the 3D view.
//
// Before a view is drawn, setup_view loads a projection fitted to the view
// sphere and to the surface seen at the viewport centre, an identity
// modelview, and six directional lights around light_dir.  Each mouse event
// then changes a view pose (world to eye) by rotation, panning or zooming
// about the surface point found in the depth buffer under the cursor, or
// moves the light.  Eye coordinates look down -z; window coordinates are
// OpenGL's (y up), except the y that mouse() receives, which counts down.
//
// The camera touches no mesh: it knows the scene only through its arguments
// and the current OpenGL depth buffer, viewport and matrices.
#pragma once

#include "mesh/timer.h"
#include "mesh/vec.h"
#include "mesh/xform.h"

// Depth value a cleared depth buffer reads back as, shared by every camera;
// 0 until the first depth pick measures it.
extern float g_max_depth;

// Mouse modes of ViewCamera::mouse.
enum ViewCameraMode {
    CAMERA_RELEASE = 0, // no button
    CAMERA_ROTATE = 1,
    CAMERA_PAN = 2,
    CAMERA_ZOOM = 3,         // zoom by dragging
    CAMERA_WHEEL_AWAY = 4,   // one wheel step moving the scene away from the eye
    CAMERA_WHEEL_CLOSER = 5, // one wheel step bringing it closer
    CAMERA_LIGHT = 6,        // move the light
};

class ViewCamera {
public:
    int last_x = 0;             // window x of the previous event
    int last_y = 0;             // window y (up) of the previous event
    int last_mode = 0;          // mode of the previous event
    Timestamp last_time;        // counter reading of the previous event
    Vec3 light_dir;             // light direction, eye coordinates
    bool spinning = false;      // a released rotation goes on turning
    Vec3 spin_center;           // centre of rotation and zoom, eye coordinates
    Vec3 spin_axis;             // axis of the last rotation step, not normalised
    float spin_speed = 0.0f;    // smoothed rotation speed, radians per second
    float fov = 0.7f;           // near-plane half-diagonal is 0.5 * fov * near
    float pixel_scale = 0.0f;   // eye-space size of a pixel at distance 1
    float surface_depth = 0.0f; // distance of the surface at the viewport centre
    float click_depth = 0.0f;   // distance of the surface under the cursor at drag start
    float trackball_center[2] = {0.0f, 0.0f}; // window x, y of spin_center
    float trackball_size = 0.0f;              // trackball radius in pixels

    // fov 0.7, light (0, 0, 1), depths 0, not spinning, last_time now.
    ViewCamera();

    void stop_spin() { spinning = false; }

    // Loads the projection for a view sphere with centre center (eye
    // coordinates) and radius size, the identity modelview, and the
    // positions of GL lights 0 to 5.  Picks the depth buffer the previous
    // frame left at the viewport centre first.  Does nothing while the
    // viewport is empty.
    void setup_view(const Vec3 &center, float size);

    // One mouse event at window (x, y), y counted downwards; center and size
    // as for setup_view.  Changes pose (pose = T * pose) by the mode above.
    // Expects the viewport and the matrices of the last setup_view to be
    // current.  Does nothing while the viewport is empty.
    void mouse(int x, int y, int mode, const Vec3 &center, float size, Xform &pose);

    // One step of the free spin after a released rotation; false (pose
    // unchanged) unless spinning.
    bool auto_spin(Xform &pose);

    // The surface point near window position (x, y), in the coordinates of
    // the current modelview matrix: the first of 17 samples around (x, y)
    // that holds a surface.  False when none does (or no depth buffer can
    // be measured).  Measures g_max_depth on its first success.
    bool read_depth(int x, int y, Vec3 &point);

private:
    void start_drag(int x, int gy, const Vec3 &center, float size);
    void rotate(int x, int gy, Xform &pose);
    void pan(int x, int gy, Xform &pose);
    void drag_zoom(int x, int gy, Xform &pose);
    void wheel_zoom(int mode, Xform &pose);
    void move_light(int x, int gy);
    void check_spin();
};

// Point on the trackball over (a, b) in trackball units: a sphere of radius
// 0.8 near the centre joined to a hyperbolic sheet outside.
Vec3 trackball_point(float a, float b);
