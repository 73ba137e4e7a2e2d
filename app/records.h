// The workbench's state: one global App, reached through g_app, owning the
// alignment object, the view state and the drawing options.  The control
// panel binds live variables to fields of these records, and every callback
// reads and writes them, all on the one GLUT thread.
#pragma once

#include "align/experiment.h"
#include "app/camera.h"
#include "mesh/trimesh.h"
#include "mesh/vec.h"
#include "mesh/xform.h"

// Views of the scene: the spheres they are framed on, their poses (world to
// eye), the stored poses of the moving mesh and one camera per view.  Of the
// spheres only centre and radius are used; their valid flags stay false.
class ViewRecord {
public:
    TriMesh::BoundingSphere scene_sphere; // all shown meshes, world coordinates
    TriMesh::BoundingSphere sphere1;      // mesh 1 in its own coordinates (upper pane)
    TriMesh::BoundingSphere sphere2;      // mesh 2 in its own coordinates (lower pane)
    Xform view_xf;                        // single and superimposed view
    Xform upper_view_xf;                  // upper pane (mesh 1) of the split view
    Xform lower_view_xf;                  // lower pane (mesh 2) of the split view
    Xform initial_xf;                     // moving mesh: "INICIAL"
    Xform icp_xf;                         // moving mesh after geometric ICP ("ICP")
    Xform color_icp_xf;                   // moving mesh after colour ICP ("ICP_COLOR")
    ViewCamera camera;                    // single and superimposed view
    ViewCamera upper_camera;              // upper pane; also the single view's mouse
    ViewCamera lower_camera;              // lower pane
    Vec3 eye;                             // eye of the view drawn last, world coordinates

    // Spheres centred at the origin, not valid; identity poses; default
    // cameras; eye at the origin.
    ViewRecord() = default;
};

// Drawing options; the int fields are panel live variables.
class DisplayOptions {
public:
    bool mark_mode = false;     // ridge-and-valley code marks vertices instead of drawing
    int ridges = 0;             // "Crestas"
    int valleys = 0;            // "Valles"
    int derivative_test = 1;    // apply the derivative test to ridge segments
    float threshold = 0.2f;     // "Umbral": curvature threshold (slider 0 .. 0.5)
    Vec3 line_color;            // colour of the segments being drawn
    int view_mode = 0;          // "Vistas": 0 "Superpuestas", 1 "Separadas"
    int move_mesh2 = 0;         // "Mover malla2": the mouse moves mesh 2, not the view
    bool upper_pane_hit = true; // split view: the last press fell in the upper pane

    DisplayOptions() = default;
};

// The whole state of the workbench.  Owns its three records for the run.
class App {
public:
    Experiment *experiment = nullptr; // the alignment object and its two views
    ViewRecord *views = nullptr;
    DisplayOptions *options = nullptr;
    int position = 0;   // shown pose of mesh 2: 0 "INICIAL", 1 "ICP", 2 "ICP_COLOR"
    int mesh_count = 0; // meshes loaded: 0, 1 (mesh 1) or 2 (both); never decreases

    // position and mesh_count 0, then a new ViewRecord, DisplayOptions and
    // Experiment, in this order.
    App();
    ~App();
    App(const App &) = delete;
    App &operator=(const App &) = delete;
};

// Makes the application's state; runs once, before main, to set g_app.
App *init_app();

// The application's state, from before main to the end of the process.
extern App *g_app;
