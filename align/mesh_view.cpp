// MeshView: loading with the sidecar transform, clearing and copying.
#include "align/mesh_view.h"

#include <new>
#include <utility>

#include "mesh/path.h"

void ColorRecord::reset()
{
    mode = 1;
    tolerance = 5.0f;
    clear_data();
}

void ColorRecord::clear_data()
{
    last_tolerance = -1.0f;
    significant_colors.clear();
    significant.clear();
    color_diffs.clear();
}

// These values repeat the member initialisers in the header; change both together, or a cleared
// view will differ from a new one.
void DisplayRecord::reset()
{
    shown = false;
    shiny = 1;
    lit = 1;
    both_faces = 1;
    wireframe = 0;
}

MeshView::~MeshView()
{
    delete kd;
    delete mesh;
}

bool MeshView::load(const std::string &mesh_path)
{
    path = mesh_path;
    TriMesh *loaded = TriMesh::read(mesh_path.c_str());
    if (!loaded)
        return false;

    Xform pose;
    std::string pose_path;
    std::string::size_type dot = last_dot_in_name(mesh_path);
    try {
        if (dot != std::string::npos) {
            pose_path = mesh_path.substr(0, dot + 1) + "xf";
            pose.read(pose_path); // missing or unreadable: the identity stays
        }
        loaded->need_normals();
        loaded->need_strips();
        loaded->need_bounding_sphere();
        loaded->need_curvatures();
        loaded->need_dcurv();
        loaded->need_neighbors();
    } catch (const std::bad_alloc &) {
        // A mesh the reader could hold may still leave no room for what is
        // made from it: the load fails as an unreadable one does, with
        // nothing half-built left behind.
        TriMesh::error_printf("Out of memory.\n");
        delete loaded;
        return false;
    }

    // Over a record that was not cleared nothing made for the old mesh may
    // stay: its tree points into the old vertices, and per-vertex data of
    // the same length would pass for the new mesh's.
    drop_mesh();
    mesh = loaded;
    xf = pose;
    xf_path.swap(pose_path);
    display.shown = true;
    return true;
}

void MeshView::drop_mesh()
{
    // The tree points into the mesh's vertices: drop it first.
    delete kd;
    kd = nullptr;
    delete mesh;
    mesh = nullptr;
    overlap.clear();
    sample_cdf.clear();
    color.clear_data();
    ridges = RidgeRecord();
}

void MeshView::clear()
{
    drop_mesh();
    path.clear();
    reload_path.clear();
    xf_path.clear();
    xf = Xform();
    color.reset();
    display.reset();
}

bool MeshView::assign(const MeshView &src)
{
    // Without this test the deletes below would destroy the very mesh about to be copied.
    if (&src == this)
        return true;
    delete kd;
    kd = nullptr;
    delete mesh;
    mesh = src.mesh ? new TriMesh(*src.mesh) : nullptr;
    // A tree holds vertex addresses, so the copy needs its own.
    if (src.kd && mesh && !mesh->vertices.empty())
        kd = new KDtree(mesh->vertices);

    xf = src.xf;
    overlap = src.overlap;
    sample_cdf = src.sample_cdf;
    path = src.path;
    xf_path = src.xf_path;
    reload_path = src.reload_path;
    color = src.color;
    ridges = src.ridges;
    display = src.display;
    feature_size = src.feature_size;
    return true;
}

void MeshView::swap(MeshView &other)
{
    std::swap(mesh, other.mesh);
    std::swap(xf, other.xf);
    std::swap(kd, other.kd);
    overlap.swap(other.overlap);
    sample_cdf.swap(other.sample_cdf);
    path.swap(other.path);
    xf_path.swap(other.xf_path);
    reload_path.swap(other.reload_path);
    std::swap(color, other.color);
    std::swap(ridges, other.ridges);
    std::swap(display, other.display);
    std::swap(feature_size, other.feature_size);
}
