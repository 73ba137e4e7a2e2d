// Connectivity tables: neighbours, vertex-to-face maps, across-edge maps and
// the boundary test.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "mesh/trimesh.h"
#include "support/message_log.h"

using vexlor_test::face_lists;
using vexlor_test::IntLists;
using vexlor_test::line_vertices;
using vexlor_test::make_mesh;
using vexlor_test::MessageLog;
typedef TriMesh::Face F;

namespace {

class Connectivity : public vexlor_test::QuietTest<> {};

struct ConnectivityCase {
    const char *name;
    int nv;
    std::vector<F> faces;
    // Neighbours in order of first appearance: the faces are walked in order, and each adds the
    // next and then the previous corner unless already listed. Vertex 1 of (0, 1, 2) and (2, 1, 3)
    // gets 2 and 0, then 3.
    IntLists neighbors;
    // The faces at each vertex, once per corner. A face that repeats a vertex is therefore listed
    // twice for it.
    IntLists adjacentfaces;
    // Entry k of a face is the face across the edge opposite corner k, or -1. Two faces match only
    // if they run along the edge in opposite directions, which is why the same-direction case has
    // no links although its neighbour lists are complete.
    IntLists across_edge;
    // A vertex is on the border when its numbers of neighbours and faces differ. A lone triangle
    // has 2 against 1. An isolated vertex has 0 and 0, and in the degenerate face vertex 0 has 2
    // and 2, so neither counts as border.
    std::vector<bool> boundary;
};

const std::vector<ConnectivityCase> &connectivity_cases()
{
    static const std::vector<ConnectivityCase> cases = {
        {"one triangle",
         3,
         {F(0, 1, 2)},
         {{1, 2}, {2, 0}, {0, 1}},
         {{0}, {0}, {0}},
         {{-1, -1, -1}},
         {true, true, true}},
        {"two triangles sharing an edge",
         4,
         {F(0, 1, 2), F(2, 1, 3)},
         {{1, 2}, {2, 0, 3}, {0, 1, 3}, {2, 1}},
         {{0}, {0, 1}, {0, 1}, {1}},
         {{1, -1, -1}, {-1, -1, 0}},
         {true, true, true, true}},
        {"closed tetrahedron",
         4,
         {F(0, 2, 1), F(0, 1, 3), F(1, 2, 3), F(0, 3, 2)},
         {{2, 1, 3}, {0, 2, 3}, {1, 0, 3}, {0, 1, 2}},
         {{0, 1, 3}, {0, 1, 2}, {0, 2, 3}, {1, 2, 3}},
         {{2, 1, 3}, {2, 3, 0}, {3, 1, 0}, {2, 0, 1}},
         {false, false, false, false}},
        {"shared edge with the same direction",
         4,
         {F(0, 1, 2), F(1, 2, 3)},
         {{1, 2}, {2, 0, 3}, {0, 1, 3}, {1, 2}},
         {{0}, {0, 1}, {0, 1}, {1}},
         {{-1, -1, -1}, {-1, -1, -1}},
         {true, true, true, true}},
        {"degenerate face repeats a vertex",
         2,
         {F(0, 0, 1)},
         {{0, 1}, {0}},
         {{0, 0}, {0}},
         {{-1, -1, -1}},
         {false, false}},
        {"isolated vertex",
         4,
         {F(0, 1, 2)},
         {{1, 2}, {2, 0}, {0, 1}, {}},
         {{0}, {0}, {0}, {}},
         {{-1, -1, -1}},
         {true, true, true, false}},
        // Three faces on one edge: the last matching face overwrites face 0's
        // entry, so the map is not symmetric there.
        {"edge shared by three faces",
         5,
         {F(0, 1, 2), F(1, 0, 3), F(1, 0, 4)},
         {{1, 2, 3, 4}, {2, 0, 3, 4}, {0, 1}, {1, 0}, {1, 0}},
         {{0, 1, 2}, {0, 1, 2}, {0}, {1}, {2}},
         {{-1, -1, 2}, {-1, -1, 0}, {-1, -1, 0}},
         {true, true, true, true, true}},
        // Faces naming vertices outside the mesh take no part.
        {"faces outside the vertices",
         4,
         {F(0, 1, 2), F(2, 1, 7), F(-1, 0, 1), F(2, 1, 3)},
         {{1, 2}, {2, 0, 3}, {0, 1, 3}, {2, 1}},
         {{0}, {0, 3}, {0, 3}, {3}},
         {{3, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, 0}},
         {true, true, true, true}},
    };
    return cases;
}

TEST_F(Connectivity, TablesOfSmallMeshes)
{
    for (const ConnectivityCase &c : connectivity_cases()) {
        SCOPED_TRACE(c.name);
        TriMesh m = make_mesh(line_vertices(c.nv), c.faces);
        m.need_neighbors();
        m.need_across_edge();
        EXPECT_EQ(m.neighbors, c.neighbors);
        EXPECT_EQ(m.adjacentfaces, c.adjacentfaces);
        EXPECT_EQ(face_lists(m.across_edge), c.across_edge);
        for (int v = 0; v < c.nv; v++)
            EXPECT_EQ(m.is_boundary_vertex(v), c.boundary[v]) << "vertex " << v;
        // Faces with bad indices are skipped but not removed. Face numbers in the tables thus stay
        // valid, as with 0 and 3 in the last case.
        EXPECT_EQ(m.faces.size(), c.faces.size());
        // The flags are the tables' count test, one per vertex.
        EXPECT_EQ(m.boundary.size(), size_t(c.nv));
    }
}

// The border flags follow the faces: dropping faces or vertices rebuilds
// them from the new tables.
TEST_F(Connectivity, BorderFlagsFollowRemovedFacesAndVertices)
{
    std::vector<Vec3> verts;
    std::vector<F> faces;
    // A 3x3 grid with vertex index y * 3 + x, so vertex 4 is the centre. Each square is split
    // along the diagonal from a to a + 4.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            verts.push_back(Vec3(x, y, 0));
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) {
            int a = y * 3 + x;
            faces.push_back(F(a, a + 1, a + 4));
            faces.push_back(F(a, a + 4, a + 3));
        }
    TriMesh m = make_mesh(verts, faces);
    m.need_boundary();
    // The centre has six faces and six neighbours, so the counts agree.
    EXPECT_FALSE(m.is_boundary_vertex(4)); // the only interior vertex
    std::vector<bool> drop(faces.size(), false);
    // Face 0 is (0, 1, 4). Without it the centre has five faces, but vertices 0 and 1 are still
    // reached through other faces, so it keeps six neighbours and becomes border.
    drop[0] = true; // a face at the centre
    remove_faces(&m, drop);
    EXPECT_TRUE(m.is_boundary_vertex(4));

    TriMesh n = make_mesh(verts, faces);
    n.need_boundary();
    std::vector<bool> gone(verts.size(), false);
    // Faces (4, 5, 8) and (4, 8, 7) use vertex 8. Their loss leaves the centre with four faces and
    // five neighbours. Since 8 is the last index, the others keep their numbers and 4 is still the
    // centre.
    gone[8] = true; // a corner: its face goes too
    remove_vertices(&n, gone);
    ASSERT_EQ(n.boundary.size(), 8u);
    EXPECT_TRUE(n.is_boundary_vertex(4));
}

// Every list is reserved once from the corner counts, so filling never
// reallocates: capacities stay exactly as reserved.
TEST_F(Connectivity, ListsKeepTheirReservedCapacity)
{
    const int n = 6;
    std::vector<Vec3> verts;
    std::vector<F> faces;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            verts.push_back(Vec3(x, y, 0));
    for (int y = 0; y + 1 < n; y++)
        for (int x = 0; x + 1 < n; x++) {
            int a = y * n + x;
            faces.push_back(F(a, a + 1, a + n + 1));
            faces.push_back(F(a, a + n + 1, a + n));
        }
    TriMesh m = make_mesh(verts, faces);
    m.need_neighbors();
    m.need_adjacentfaces();
    for (size_t v = 0; v < verts.size(); v++) {
        SCOPED_TRACE(v);
        // Each corner adds one entry to the face list, so its size is also the corner count.
        const size_t corners = m.adjacentfaces[v].size();
        EXPECT_EQ(m.adjacentfaces[v].capacity(), corners);
        // A vertex on an open border has one neighbour more than it has faces, so the corner count
        // alone would be too small. Grid corner 0 has two faces and three neighbours, with room
        // for four.
        EXPECT_EQ(m.neighbors[v].capacity(), corners + 2);
    }
}

TEST_F(Connectivity, MessagesFrameEachTableOnceAndFacesComeFirst)
{
    MessageLog log;
    TriMesh m;
    m.vertices = line_vertices(4);
    // The strip starts with its length: 4 indices follow and unpack into two triangles.
    m.strips = {4, 0, 1, 2, 3};
    // This one call pulls in what it needs in order: faces from the strips, then the
    // vertex-to-face lists, then its own table. The neighbour lists play no part and are built
    // only when asked for below.
    m.need_across_edge();
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"Unpacking triangle strips... ", "Done.\n  2 triangles\n",
                                        "Finding vertex to triangle maps... ", "Done.\n",
                                        "Finding across-edge maps... ", "Done.\n"}));
    m.need_neighbors();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Finding vertex neighbors... ", "Done.\n"}));

    // Tables that exist are not rebuilt, and the border test prints no message of its own.
    m.need_neighbors();
    m.need_adjacentfaces();
    m.need_across_edge();
    m.is_boundary_vertex(0);
    EXPECT_TRUE(log.take().empty());
}

// A point cloud has no tables; every vertex, and any index, is interior.
TEST_F(Connectivity, PointCloudHasNoTablesAndNoBoundary)
{
    MessageLog log;
    TriMesh m;
    m.vertices = line_vertices(3);
    m.need_neighbors();
    m.need_adjacentfaces();
    m.need_across_edge();
    EXPECT_TRUE(m.neighbors.empty() && m.adjacentfaces.empty() && m.across_edge.empty());
    // The indices below zero, one past the end and far beyond it must give false without reading
    // the flags.
    for (int v : {-1, 0, 2, 3, 1 << 30})
        EXPECT_FALSE(m.is_boundary_vertex(v)) << v;
    EXPECT_TRUE(log.take().empty());

    TriMesh tri = make_mesh(line_vertices(3), {F(0, 1, 2)});
    TriMesh::set_verbosity(0); // the log turned it on
    // The range check must also hold for a mesh that has tables: -1 and 3 lie just outside its
    // three vertices, while 2 is a real border vertex.
    EXPECT_FALSE(tri.is_boundary_vertex(-1));
    EXPECT_FALSE(tri.is_boundary_vertex(3));
    EXPECT_TRUE(tri.is_boundary_vertex(2));
}

} // namespace
