// MeshView: one mesh as the alignment and the viewer see it: the mesh, its
// pose, the KD-tree over its vertices, the ICP's per-vertex weights, the
// paths it came from, the colour and display settings the panel edits (as
// live variables, so the int/float fields keep their names and types), the
// significant-colour flags, the colour-difference directions and the ridge
// and valley vertex marks.
//
// Per-vertex vectors are empty or hold exactly one entry per vertex of mesh.
#pragma once

#include <string>
#include <vector>

#include "mesh/color.h"
#include "mesh/kdtree.h"
#include "mesh/trimesh.h"
#include "mesh/vec.h"
#include "mesh/xform.h"

// Colour settings and colour data of one view.
struct ColorRecord {
    // 0 all white, 1 the mesh colours, 2 the significant colours.
    int mode = 1;
    // Per-channel threshold of the significant-colour test, in hundredths.
    float tolerance = 5.0f;
    // The whole-number tolerance the drawing last recomputed for; -1 never.
    float last_tolerance = -1.0f;
    // One per vertex: the vertex colour when significant, else white.
    std::vector<Color> significant_colors;
    // One per vertex: 1 when significant, else 0.
    std::vector<int> significant;
    // One per vertex: unit direction of the colour minus the neighbours'
    // mean colour; NaN for a vertex without neighbours.
    std::vector<Vec3> color_diffs;

    // Back to the defaults, with the colour data emptied.
    void reset();
    // Empties the colour data, which belong to one mesh, and forgets the
    // tolerance they were made for; mode and tolerance stay.
    void clear_data();
};

// Ridge and valley vertex marks: empty, or one flag per vertex.  When not
// empty, the geometric sampling of the ICP takes only marked vertices.
struct RidgeRecord {
    std::vector<bool> marks;
    // The drawing's per-vertex cosine between normal and view direction,
    // for the frame that drew the lines last; kept, so that a frame does
    // not allocate it anew.
    std::vector<float> ndotv;
};

// Display switches; the ints are checkbox live variables (0 or 1).
struct DisplayRecord {
    bool shown = false; // a mesh is loaded and may be drawn
    int shiny = 1;      // specular highlight
    int lit = 1;        // lighting
    int both_faces = 1; // no back-face culling, two-sided lighting
    int wireframe = 0;  // wireframe over the surface

    void reset();
};

class MeshView {
public:
    TriMesh *mesh = nullptr;       // owned; null when none
    Xform xf;                      // pose in world coordinates
    KDtree *kd = nullptr;          // owned; over mesh->vertices, dropped with the mesh
    std::vector<float> overlap;    // per vertex, 0 or 1
    std::vector<float> sample_cdf; // per vertex, cumulative sampling distribution
    std::string path;              // as passed to load
    std::string xf_path;           // sidecar transform; empty when the name has no '.'
    std::string reload_path;       // set by the loading of a stored experiment
    ColorRecord color;
    RidgeRecord ridges;
    DisplayRecord display;
    float feature_size = 0.0f; // set by the workbench after a load

    MeshView() = default;
    ~MeshView();
    MeshView(const MeshView &) = delete;
    MeshView &operator=(const MeshView &) = delete;

    // Reads the mesh at path into a cleared record, then its sidecar
    // transform (the name up to its last '.' plus "xf"; identity when the
    // file name has no '.' or the file cannot be read), then normals,
    // strips, bounding sphere, curvatures, curvature derivatives and
    // neighbours.  False when the mesh cannot be read (the reader says why)
    // or memory runs out for what is made from it ("Out of memory."); path
    // is set either way and nothing else changes.  Meant for a cleared
    // record; over a loaded one the new mesh replaces the old together with
    // everything made for it (KD-tree, overlap, sample_cdf, colour data,
    // marks), while reload_path, feature_size and the colour and display
    // settings the panel edits stay.
    bool load(const std::string &path);

    // Back to the state after construction, except feature_size.
    void clear();

    // Makes this record an independent copy of src (a new mesh, and a new
    // KD-tree over it when src has one).  Always true.
    bool assign(const MeshView &src);

    // Exchanges everything two records hold, the meshes and their trees
    // included, without copying any of it.  Each record stays where it is,
    // so addresses of its fields (the panel's live variables) stay valid.
    void swap(MeshView &other);

    // Fills color.color_diffs unless it already has one entry per vertex.
    // Progress through TriMesh::dprintf.
    void compute_color_diffs();

private:
    // Releases the mesh and its KD-tree and empties what was made for that
    // mesh: overlap, sample_cdf, the colour data and the marks.
    void drop_mesh();
};

// Fills view.color.significant_colors and view.color.significant from the
// current tolerance.  A vertex is significant when more than a third
// (whole-number division) of its neighbours differ in colour.  A mesh
// without colours or neighbour lists gets no flag set.
void compute_significant_colors(MeshView &view);

// The per-neighbour test of compute_significant_colors: adds 1 to total,
// and 1 to different when vertex j's colour differs from vertex i's.
void count_color_neighbor(const MeshView &view, int i, int j, int &total, int &different);
