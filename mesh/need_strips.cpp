// Triangle strips from the faces, by greedy walking of the across-edge map.
//
// Strips start preferably at faces with exactly one free neighbour (a stack
// of them is kept as faces get used), else at the next unused face in index
// order.  From the start face the strip leaves through the edge whose far
// side looks most promising, then alternates left and right turns for as
// long as the face across the exit edge is free.  Each face carries one
// signed byte: the number of its neighbours not yet in a strip, or -1 once
// it is in one, so building is linear in the number of faces.
#include <vector>

#include "mesh/index_range.h"
#include "mesh/trimesh.h"

namespace {

struct StripBuilder {
    TriMesh &mesh;
    std::vector<signed char> avail; // free neighbours, or -1 when placed
    std::vector<int> starts;        // stack of faces with one free neighbour

    explicit StripBuilder(TriMesh &m) : mesh(m) {}

    // The face across edge i of f, or -1 (also for an entry that names no face).
    int across(int f, int i) const
    {
        const int g = mesh.across_edge[f][i];
        return index_in_range(g, avail.size()) ? g : -1;
    }

    bool is_free(int f) const { return f >= 0 && avail[f] >= 0; }

    // The corner j of face n where a strip that entered n over the edge from
    // a to b goes on: n[j] is a and b follows it against the step direction
    // d.  Matching both ends keeps a face that repeats a vertex from being
    // entered at the wrong corner; -1 when n has no such edge.
    int entry_corner(int n, int a, int b, int d) const
    {
        const TriMesh::Face &g = mesh.faces[n];
        for (int j = 0; j < 3; j++)
            if (g[j] == a && g[(j + 3 - d) % 3] == b)
                return j;
        return -1;
    }

    // How well the strip would continue when leaving f through edge i: 0 no
    // free face there, 1 a free face, 2 a free face beyond it as well, 3 and
    // that face has no other way out.
    int score(int f, int i) const
    {
        const int n = across(f, i);
        if (!is_free(n))
            return 0;
        const TriMesh::Face &face = mesh.faces[f];
        const int j = entry_corner(n, face[(i + 1) % 3], face[(i + 2) % 3], 1);
        if (j < 0)
            return 0;
        if (!is_free(across(n, j)))
            return 1;
        return avail[n] == 2 ? 3 : 2;
    }

    // Marks f as placed and updates its neighbours' counts.
    void place(int f)
    {
        avail[f] = -1;
        for (int i = 0; i < 3; i++) {
            const int n = across(f, i);
            if (n < 0 || avail[n] <= 0)
                continue;
            if (--avail[n] == 1)
                starts.push_back(n);
        }
    }

    // Appends one terminated strip that starts at face f.
    void build_one_strip(int f)
    {
        std::vector<int> &out = mesh.strips;
        const TriMesh::Face *faces = mesh.faces.data();
        if (avail[f] == 0) {
            out.insert(out.end(), {faces[f][0], faces[f][1], faces[f][2], -1});
            avail[f] = -1;
            return;
        }

        int best = 0, best_score = score(f, 0);
        for (int i = 1; i < 3; i++) {
            const int s = score(f, i);
            if (s > best_score) {
                best = i;
                best_score = s;
            }
        }
        int first = faces[f][best];
        int second = faces[f][(best + 1) % 3];
        int third = faces[f][(best + 2) % 3];
        out.push_back(first);
        out.push_back(second);

        // The strip leaves each face over the edge opposite the corner of
        // `first`; that corner is followed rather than looked up, since a
        // face may hold the vertex twice.
        int dir = 1, k = best;
        for (;;) {
            out.push_back(third);
            place(f);

            const int next = across(f, k);
            if (!is_free(next))
                break;
            first = second;
            second = third;
            const int j = entry_corner(next, first, second, dir);
            if (j < 0)
                break;
            third = faces[next][(j + 3 + dir) % 3];
            dir = -dir;
            f = next;
            k = j;
        }
        out.push_back(-1);
    }
};

} // namespace

void TriMesh::need_strips()
{
    if (!strips.empty())
        return;
    need_faces();
    if (faces.empty())
        return;
    // A map left from an earlier face list would send the walk astray.
    if (!across_edge.empty() && across_edge.size() != faces.size())
        across_edge.clear();
    need_across_edge();
    if (across_edge.size() != faces.size()) // no face names a vertex of the mesh
        across_edge.assign(faces.size(), Face(-1, -1, -1));

    dprintf("Building triangle strips... ");
    const int nf = int(faces.size());
    const size_t nv = vertices.size();
    StripBuilder b(*this);
    b.avail.resize(nf);
    for (int i = 0; i < nf; i++) {
        int n = 0;
        for (int e = 0; e < 3; e++)
            n += b.across(i, e) >= 0;
        b.avail[i] = static_cast<signed char>(n);
        if (n == 1)
            b.starts.push_back(i);
    }
    // Faces naming a vertex outside the mesh are left out of the strips.
    for (int i = 0; i < nf; i++)
        if (!face_in_range(faces[i], nv))
            b.avail[i] = -1;

    strips.reserve(2 * size_t(nf));
    int nstrips = 0, next = 0;
    do {
        int f;
        if (!b.starts.empty()) {
            f = b.starts.back();
            b.starts.pop_back();
        } else {
            f = next++;
        }
        if (b.avail[f] >= 0) {
            b.build_one_strip(f);
            nstrips++;
        }
    } while (next < nf);

    convert_strips(0);
    const float avg = nstrips ? float(nf) / float(nstrips) : 0.0f;
    dprintf("Done.\n  %d strips (Avg. length %.1f)\n", nstrips, avg);
}
