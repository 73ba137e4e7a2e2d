// TriMesh: the one mesh type.  A plain class with public data: vertices and
// their optional attributes, the triangles (or a compact form of them:
// triangle strips, a range grid) and every piece of derived data, each
// computed on demand by a need_* operation and then kept.
//
// Invariants: a per-vertex member is empty or exactly vertices.size() long;
// a per-face member (corner_areas, across_edge) is empty or faces.size()
// long.  Nothing recomputes derived data when vertices or faces change: an
// operation that changes them empties or rebuilds what no longer fits.
//
// Progress goes through TriMesh::dprintf, errors through
// TriMesh::error_printf, both to standard error unless a hook is set.
//
// [sections] members, nested types, construction, diagnostics, file I/O,
// faces/strips/grids, connectivity, bounds, normals, curvature, statistics,
// free functions that renumber or drop elements.
#pragma once

#include <cfloat>
#include <vector>

#include "mesh/color.h"
#include "mesh/vec.h"

// One reduction of TriMesh::statistic.
enum class StatisticOp : int { min, max, mean, mean_abs, rms, median, std_dev, total };

// The per-element quantity TriMesh::statistic reduces.
enum class StatisticQuantity : int {
    valence,
    face_area,
    corner_angle,
    edge_bend,
    edge_length,
    x,
    y,
    z
};

class TriMesh {
public:
    // [nested types]

    // Three vertex indices (or, in across_edge, three face indices).  The
    // default constructor leaves them unset.
    struct Face {
        int v[3];
        Face() = default;
        Face(int a, int b, int c) : v{a, b, c} {}
        int &operator[](int i) { return v[i]; }
        const int &operator[](int i) const { return v[i]; }
        operator int *() { return v; }
        operator const int *() const { return v; }
    };

    // Axis-aligned box; a new box is "empty" so that growing it by any point
    // makes that point both min and max.
    struct BoundingBox {
        Vec3 min{FLT_MAX, FLT_MAX, FLT_MAX};
        Vec3 max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
        bool valid = false;

        BoundingBox() = default;
        explicit BoundingBox(const Vec3 &p) : min(p), max(p), valid(true) {}
        Vec3 size() const { return max - min; }
        // Extends the box by p (a NaN component is never taken).
        BoundingBox &grow(const Vec3 &p);
    };

    // Smallest enclosing sphere; meaningful only while valid.
    struct BoundingSphere {
        Vec3 center;
        float radius = 0.0f;
        bool valid = false;
    };

    // [members] (nv = vertices.size(), nf = faces.size())
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    // Each strip is its length followed by that many vertex indices.
    std::vector<int> strips;
    // Range grid, row-major, one vertex index or -1 per cell.
    std::vector<int> grid;
    int grid_width = -1, grid_height = -1;
    std::vector<Color> colors;
    std::vector<float> confidences;
    std::vector<unsigned> flags;
    unsigned current_flag = 0;
    std::vector<Vec3> normals;
    std::vector<Vec3> principal_dir1, principal_dir2;
    std::vector<float> principal_curv1, principal_curv2;
    std::vector<Vec4> dcurv;
    std::vector<Vec3> corner_areas; // per face: area share of each corner
    std::vector<float> point_areas;
    BoundingBox bounding_box;
    BoundingSphere bounding_sphere;
    std::vector<std::vector<int>> neighbors;
    std::vector<std::vector<int>> adjacentfaces;
    std::vector<Face> across_edge; // per face: face across the edge opposite corner i, or -1
    // Per vertex of the connectivity tables: 1 on an open border, else 0;
    // emptied with the tables it comes from.
    std::vector<unsigned char> boundary;

    // [construction]
    TriMesh() = default;
    TriMesh(const TriMesh &) = default;
    TriMesh &operator=(const TriMesh &) = default;

    // Empties every vector and the grid sizes; the bounds keep their values
    // but lose their valid flags.
    void clear();
    // Empties vertices and faces only.
    void clear_geometry();

    // [diagnostics]
    typedef void (*Hook)(const char *);
    static int verbosity;     // 0 silences dprintf
    static Hook dprintf_hook; // receives progress messages when set
    static Hook error_hook;   // receives error messages when set

    // printf-style progress message (cut to 1023 characters), to the hook
    // or standard error; nothing at verbosity 0.  No line end is added.
    static void dprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
    // The same for errors, whatever the verbosity.
    static void error_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
    static void set_verbosity(int v);
    static void set_dprintf_hook(Hook hook);
    static void set_error_hook(Hook hook);

    // [file I/O]
    // Reads any supported mesh file ("-" is standard input, "stl:-" binary
    // STL from standard input).  Returns a new mesh the caller owns, or null
    // after printing why.
    static TriMesh *read(const char *filename);
    // Writes the mesh in the form chosen by the name's extension (.ply,
    // .ray, .obj, .off, .sm, .stl, .c/.cc/.c++/.cpp; anything else binary
    // PLY in host order) and then by option prefixes ("norm:", "nogrid:",
    // "cflt:", "asc:", "be:", "le:", "obj:", "stl:" and the like); "-" is
    // standard output, closed afterwards.  True when the whole file was
    // written and closed; otherwise false after an error message.  The
    // mesh is left as it was, except for normals or faces computed because
    // the form needs them (faces made from a range grid consume the grid).
    bool write(const char *filename);

    // [faces, strips, grids]
    // Makes `faces` when it is empty: from the strips when there are any,
    // else from the grid; no-op when faces exist or there is neither.
    void need_faces();
    // Normal of face `face` whose length is the face's area (not unit
    // length), in corner order; (0, 0, 0) for an index outside the faces or
    // a face naming a vertex outside the mesh.
    Vec3 face_normal(int face);
    // Appends the faces of the stored (form 0) strips when `faces` is empty;
    // the strips stay.  Strips of fewer than 3 vertices make no face, and a
    // length that is negative or runs past the array ends the walk.
    // Reports the number of triangles made.
    void unpack_strips();
    // Rewrites `strips` in place as form 0 (each strip its length followed
    // by its vertices) or form 1 (each strip's vertices followed by -1); no
    // change when the array is already in that form or empty.
    void convert_strips(int form);
    // Builds form-0 `strips` from the faces (filling `adjacentfaces` and
    // `across_edge` on the way); every face goes into exactly one strip
    // with its orientation (a face repeating a vertex may come out turned),
    // except faces naming a vertex outside the mesh, which are left out.
    // No-op when strips exist or there are no faces.
    void need_strips();
    // Appends the faces of the range grid (bad cells first become -1), then
    // removes slivers, which empties the grid when any face results.
    void triangulate_grid();

    // [connectivity]  Each table is computed once from the faces (made
    // first when missing) and then kept; no-op when present or when there
    // are no faces.  Faces naming a vertex outside the mesh take no part.
    // For each vertex, the vertices sharing a face with it, in the order
    // first met walking the faces.
    void need_neighbors();
    // For each vertex, the faces that use it, ascending (a face once per
    // corner naming the vertex).
    void need_adjacentfaces();
    // For each face, the face across the edge opposite each corner, or -1
    // (border, or a neighbour of the opposite orientation); fills
    // `adjacentfaces` too.
    void need_across_edge();
    // Fills boundary from the neighbour and vertex-to-face tables (made
    // first when missing): a vertex is on an open border when its neighbour
    // count differs from its face count.  No-op while boundary fits the
    // tables; without faces it stays empty.
    void need_boundary();
    // True when vertex v is on an open border (after need_boundary).  False
    // for a point cloud and for v outside the mesh.
    bool is_boundary_vertex(int v);

    // [bounds]
    // Fills bounding_box with the component-wise extent of the vertices
    // (NaN coordinates are never taken).  No-op while the box is valid or
    // when there are no vertices; prints the extent.
    void need_bounding_box();
    // Fills bounding_sphere with the smallest sphere enclosing every vertex
    // (exact up to float rounding; vertices with a NaN coordinate do not
    // count, and when all have one the sphere is the origin with radius 0).
    // No-op while the sphere is valid or when there are no vertices; the
    // vertices keep their order.  Prints the centre and radius.
    void need_bounding_sphere();

    // [normals]
    // Fills normals, one unit vector per vertex, when there is not already
    // one entry per vertex (whatever their values).  From the strips when
    // there are any, else from the faces (made from a range grid when
    // needed), else, for a point cloud, from the six nearest vertices, with
    // (0, 0, 1) and a warning for a vertex that has fewer than three.  A
    // vertex that no triangle reaches gets (1, 0, 0); corners on an edge of
    // length zero add nothing.  No-op without vertices.
    void need_normals();

    // [curvature]
    // Fills corner_areas (one Vec3 per face: the area share of each corner)
    // and point_areas (one float per vertex: the sum of its shares; 0 for a
    // vertex in no face), making faces first when there are none.  A face
    // without area gets the shares (0, 0, 0).  No-op when point_areas has one
    // entry per vertex.
    void need_point_areas();
    // Fills principal_curv1/2 (|curv1| >= |curv2|, in 1 / mesh unit, positive
    // where the normals diverge) and principal_dir1/2 (dir2 = normal x dir1),
    // one entry per vertex, after faces, normals and point areas.  A vertex
    // without area gets curvature 0.  No-op when principal_curv1 has one
    // entry per vertex.
    void need_curvatures();
    // Fills dcurv, one Vec4 per vertex: the derivative of the second
    // fundamental form in the frame (principal_dir1, principal_dir2), after
    // the curvatures.  No-op when dcurv has one entry per vertex.
    void need_dcurv();

    // [statistics]
    // The quantity's values, collected after its prerequisite (neighbours
    // for valence, the across-edge map for edge_bend, else the faces),
    // reduced by op in single precision in collection order: the median
    // averages the two middle values of an even count, std_dev divides by
    // n.  0 when nothing is collected or op or quantity is out of range.
    float statistic(StatisticOp op, StatisticQuantity quantity);
    // Interior angle in radians at a corner of a face; 0 for a corner on a
    // zero-length edge or indices outside the mesh.
    float corner_angle(int face, int corner);
    // Signed bend across the edge opposite corner `edge`: the length of the
    // cross product of the two area-weighted face normals, positive at a
    // convex edge, negative at a concave one; 0 on a boundary.
    float edge_bend(int face, int edge);
};

static_assert(sizeof(TriMesh::Face) == 12, "Face must be three packed ints");

// Whether a per-vertex array is there in full: one entry per vertex.  An
// array of any other length (a reader or a hand-made mesh may leave one) is
// treated as absent, so that nothing reads past its end.
template <class T>
inline bool one_per_vertex(const TriMesh &mesh, const std::vector<T> &array)
{
    return !array.empty() && array.size() == mesh.vertices.size();
}

// Whether the mesh has one colour per vertex: what drawing, writing and the
// colour-assisted alignment take for "has colours".  False for no mesh.
inline bool has_vertex_colors(const TriMesh *mesh)
{
    return mesh && one_per_vertex(*mesh, mesh->colors);
}

// [renumbering and dropping] free functions taking the mesh by pointer.

// Drops every face i with toremove[i] (missing entries count as false),
// keeping the others in order.  Empties the grid and every table that
// depends on the faces; rebuilds the strips when there were any (a mesh
// that had only strips keeps only strips).  Bounds become invalid when a
// face went.  No-op (and silent) when there are no faces.
void remove_faces(TriMesh *mesh, const std::vector<bool> &toremove);
// Drops long thin faces: an edge at least 4 median edge lengths long and a
// smallest angle below about 22.8 degrees (or a zero-length edge).
void remove_sliver_faces(TriMesh *mesh);
// Median edge length estimated from up to 333 faces drawn by one
// process-wide generator (calls continue its sequence); 0 without faces.
float median_edge_length(TriMesh *mesh);

// table[i] is the new index of vertex i (below the vertex count), or
// negative to drop it.  Every per-vertex array moves with its vertex, faces
// that lose a corner go, strips and grid follow, and the derived data that
// were present are recomputed.  A table of the wrong size or with an entry
// past the vertices prints an error and changes nothing; a table that keeps
// no vertex clears the mesh.
void remap_verts(TriMesh *mesh, const std::vector<int> &table);
// Drops the flagged vertices (missing flags count as false); the others
// keep their order.
void remove_vertices(TriMesh *mesh, const std::vector<bool> &toremove);
// Drops the vertices that no face uses, the faces being made from the
// strips or the grid first when there are none; a point cloud is cleared.
void remove_unused_vertices(TriMesh *mesh);
// Renumbers the vertices in order of first use by the grid, else the
// strips, else the faces; unused vertices follow in their old order.
void reorder_vertices(TriMesh *mesh);
