/*
 * Empties a mesh and routes its printf-style messages: progress and error text share one
 * formatter, which passes the result to the matching hook or to standard error. Hooks and
 * verbosity are static, so one setting governs every mesh.
 */
#include "mesh/trimesh.h"

#include <cstdarg>
#include <cstdio>

int TriMesh::verbosity = 1;
TriMesh::Hook TriMesh::dprintf_hook = nullptr;
TriMesh::Hook TriMesh::error_hook = nullptr;

void TriMesh::clear()
{
    vertices.clear();
    faces.clear();
    strips.clear();
    grid.clear();
    grid_width = grid_height = -1;
    colors.clear();
    confidences.clear();
    flags.clear();
    current_flag = 0;
    normals.clear();
    principal_dir1.clear();
    principal_dir2.clear();
    principal_curv1.clear();
    principal_curv2.clear();
    dcurv.clear();
    corner_areas.clear();
    point_areas.clear();
    bounding_box.valid = false;
    bounding_sphere.valid = false;
    neighbors.clear();
    adjacentfaces.clear();
    across_edge.clear();
    boundary.clear();
}

void TriMesh::clear_geometry()
{
    // The bounds stay flagged valid, so a later need_bounding_box keeps the old box unless the
    // flag is reset.
    vertices.clear();
    faces.clear();
}

namespace {

void emit(TriMesh::Hook hook, const char *format, va_list ap)
{
    // Lives only during this call, so a hook that keeps the text must copy it.
    char buf[1024];
    vsnprintf(buf, sizeof buf, format, ap);
    if (hook) {
        hook(buf);
    } else {
        fprintf(stderr, "%s", buf);
        fflush(stderr);
    }
}

} // namespace

void TriMesh::dprintf(const char *format, ...)
{
    // Only zero silences; a negative level still prints.
    if (!verbosity)
        return;
    va_list ap;
    va_start(ap, format);
    emit(dprintf_hook, format, ap);
    va_end(ap);
}

void TriMesh::error_printf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    emit(error_hook, format, ap);
    va_end(ap);
}

void TriMesh::set_verbosity(int v) { verbosity = v; }
void TriMesh::set_dprintf_hook(Hook hook) { dprintf_hook = hook; }
void TriMesh::set_error_hook(Hook hook) { error_hook = hook; }
