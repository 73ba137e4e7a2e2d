// MeshView: loading with the sidecar transform, clearing and copying.
#include "align/mesh_view.h"

#include <utility>

#include "mesh/path.h"

void ColorRecord::reset()
{
    mode = 1;
    tolerance = 5.0f;
    last_tolerance = -1.0f;
    significant_colors.clear();
    significant.clear();
    color_diffs.clear();
}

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
    // Into a record that was not cleared: the old tree would point into the
    // old mesh's vertices.
    delete kd;
    kd = nullptr;
    delete mesh;
    mesh = loaded;

    xf = Xform();
    std::string::size_type dot = last_dot_in_name(mesh_path);
    if (dot == std::string::npos) {
        xf_path.clear();
    } else {
        xf_path = mesh_path.substr(0, dot + 1) + "xf";
        if (!xf.read(xf_path))
            xf = Xform();
    }

    mesh->need_normals();
    mesh->need_strips();
    mesh->need_bounding_sphere();
    mesh->need_curvatures();
    mesh->need_dcurv();
    mesh->need_neighbors();

    display.shown = true;
    return true;
}

void MeshView::clear()
{
    // The tree points into the mesh's vertices: drop it first.
    delete kd;
    kd = nullptr;
    delete mesh;
    mesh = nullptr;
    overlap.clear();
    path.clear();
    reload_path.clear();
    sample_cdf.clear();
    xf_path.clear();
    xf = Xform();
    color.reset();
    ridges.marks.clear();
    display.reset();
}

bool MeshView::assign(const MeshView &src)
{
    if (&src == this)
        return true;
    delete kd;
    kd = nullptr;
    delete mesh;
    mesh = src.mesh ? new TriMesh(*src.mesh) : nullptr;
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
