/*
 * Checks the per-scan record MeshView: the colour measures computed from its mesh, how it is
 * cleared and copied, and how it loads a PLY file with its transform sidecar. The colour tests
 * build views in memory from colours and neighbour lists, while the load tests write small files
 * to a temporary directory. Much of the checking is about lifetime: the tree, the colour results
 * and the ridge marks belong to one particular mesh and must go when it is replaced. The last test
 * repeats loads under memory limits. The progress and error hooks are static in TriMesh, so a test
 * that sets one resets it at its end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>

#include "align/mesh_view.h"
#include "align_fixtures.h"
#include "support/memory_limit.h"
#include "support/test_support.h"

namespace {

// A view over vertices 0..n-1 with the given colours and neighbour lists.
void make_view(MeshView &view, const std::vector<Color> &colors,
               const std::vector<std::vector<int>> &neighbors)
{
    // Clearing first lets a test reuse one view, and it also resets the colour settings, so a
    // tolerance has to be set after this call. The positions are all zero because the colour
    // functions are tested on colours and neighbour lists alone.
    view.clear();
    view.mesh = new TriMesh;
    view.mesh->vertices.assign(colors.size(), Vec3(0, 0, 0));
    view.mesh->colors = colors;
    view.mesh->neighbors = neighbors;
}

// Collects progress text. It lives outside the tests because the hook is a lambda without captures
// and can reach only objects of static lifetime.
std::string g_progress;

} // namespace

TEST(MeshView, ColorNeighborDiffersByChannelRules)
{
    struct Case {
        const char *name;
        Color a, b;
        float tolerance;
        bool differs;
    } cases[] = {
        {"same colour", Color(0.5f, 0.5f, 0.5f), Color(0.5f, 0.5f, 0.5f), 5.0f, false},
        {"first channel at the tolerance", Color(0.0f, 0.0f, 0.0f), Color(0.05f, 0.0f, 0.0f), 5.0f,
         true},
        {"first channel below", Color(0.0f, 0.0f, 0.0f), Color(0.04f, 0.0f, 0.0f), 5.0f, false},
        {"second channel", Color(0.2f, 0.2f, 0.0f), Color(0.2f, 0.3f, 0.0f), 5.0f, true},
        {"third channel never differs at 5", Color(0.0f, 0.0f, 0.0f), Color(0.0f, 0.0f, 1.0f), 5.0f,
         false},
        {"third channel differs below 100/256", Color(0.0f, 0.0f, 0.0f), Color(0.0f, 0.0f, 1.0f),
         0.3f, true},
        {"NaN never differs", Color(NAN, NAN, NAN), Color(1.0f, 1.0f, 1.0f), 5.0f, false},
    };
    // The tolerance is a percentage for the first channel, so 5 means 0.05, and reaching it
    // already counts as different. The third channel is far more lenient: even the full difference
    // of 1 counts only for tolerances below 100/256, about 0.39. NaN fails the comparisons and so
    // never differs.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshView view;
        make_view(view, {c.a, c.b}, {{1}, {0}});
        view.color.tolerance = c.tolerance;
        // Starting from 3 and 1 instead of zero shows that the function adds to the caller's
        // counters and does not reset them.
        int total = 3, different = 1;
        count_color_neighbor(view, 0, 1, total, different);
        EXPECT_EQ(total, 4);
        EXPECT_EQ(different, c.differs ? 2 : 1);
    }
}

TEST(MeshView, SignificantNeedsMoreThanAThirdOfNeighboursDiffering)
{
    const Color grey(0.5f, 0.5f, 0.5f), red(0.9f, 0.5f, 0.5f);
    struct Case {
        int neighbours, differing;
        bool significant;
    } cases[] = {{3, 1, false}, {3, 2, true}, {6, 2, false}, {6, 3, true},
                 {5, 2, true},  {2, 1, true}, {1, 0, false}, {0, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.differing << " of " << c.neighbours);
        // Vertex 0 is the centre of a star and the others are its neighbours. The share must
        // exceed a third: 2 of 6 is not enough, 2 of 5 is, and a vertex without neighbours is
        // never significant.
        std::vector<Color> colors(1 + c.neighbours, grey);
        std::vector<std::vector<int>> nb(colors.size());
        for (int k = 1; k <= c.neighbours; k++) {
            nb[0].push_back(k);
            if (k <= c.differing)
                colors[k] = red;
        }
        MeshView view;
        make_view(view, colors, nb);
        view.color.last_tolerance = 7.0f;
        compute_significant_colors(view);
        ASSERT_EQ(view.color.significant.size(), colors.size());
        EXPECT_EQ(view.color.significant[0], c.significant ? 1 : 0);
        const Color &shown = view.color.significant_colors[0];
        // A significant vertex is shown in its own colour and the others in white, so the first
        // channel is either 0.5 or 1.
        EXPECT_EQ(shown[0], c.significant ? grey[0] : 1.0f);
        // The function leaves this field alone; recording the tolerance used is up to the caller.
        EXPECT_EQ(view.color.last_tolerance, 7.0f);
    }
}

TEST(MeshView, SignificantColorsWithoutNeighbourListsOrColoursAreAllWhite)
{
    MeshView view;
    make_view(view, {Color(0.1f, 0.2f, 0.3f), Color(0.9f, 0.9f, 0.9f)}, {});
    view.color.significant.assign(5, 1); // stale, of the wrong size
    compute_significant_colors(view);
    EXPECT_EQ(view.color.significant, std::vector<int>(2, 0));
    view.mesh->colors.clear();
    view.mesh->neighbors = {{1}, {0}};
    compute_significant_colors(view);
    EXPECT_EQ(view.color.significant, std::vector<int>(2, 0));
    EXPECT_EQ(view.color.significant_colors[1][2], 1.0f);
}

TEST(MeshView, ColorDiffsPointAwayFromTheNeighbourMean)
{
    align_test::QuietMesh quiet;
    MeshView view;
    // Vertex 0 equals its neighbours' mean, vertex 3 has no neighbours.
    make_view(view,
              {Color(0.5f, 0.5f, 0.5f), Color(0.3f, 0.5f, 0.5f), Color(0.7f, 0.5f, 0.5f),
               Color(0.2f, 0.2f, 0.2f)},
              {{1, 2}, {0}, {0, 1}, {}});
    // Each direction is the vertex's colour minus its neighbours' mean, scaled to unit length. In
    // the first channel vertex 1 gives 0.3 - 0.5 = -0.2, hence -1, and vertex 2 gives 0.7 - 0.4 =
    // 0.3, hence 1. Vertex 0 gives a zero difference, which stays zero.
    view.compute_color_diffs();
    const std::vector<Vec3> &d = view.color.color_diffs;
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0][0], 0.0f);
    EXPECT_EQ(d[0][1], 0.0f);
    EXPECT_EQ(d[0][2], 0.0f);
    EXPECT_FLOAT_EQ(d[1][0], -1.0f); // darker red than vertex 0
    EXPECT_FLOAT_EQ(d[2][0], 1.0f);  // redder than the mean of 0 and 1
    EXPECT_NEAR(d[2][1], 0.0f, 1e-6f);
    // Without neighbours there is no mean, and the result is NaN in every channel, so whoever
    // reads these directions has to expect it.
    for (int k = 0; k < 3; k++)
        EXPECT_TRUE(std::isnan(d[3][k]));
}

TEST(MeshView, ColorDiffsAreComputedOncePerMesh)
{
    TriMesh::set_dprintf_hook([](const char *s) { g_progress += s; });
    MeshView view;
    make_view(view, {Color(0.1f, 0.2f, 0.3f), Color(0.3f, 0.2f, 0.1f)}, {{1}, {0}});
    g_progress.clear();
    view.compute_color_diffs();
    EXPECT_EQ(g_progress, "Calculando diferencia de color entre puntos vecinos... Hecho.\n");
    // A marker no computation could produce, since directions have at most unit length; if it
    // survives the second call, nothing was recomputed.
    view.color.color_diffs[0] = Vec3(7, 7, 7);
    g_progress.clear();
    view.compute_color_diffs();
    EXPECT_EQ(g_progress, "");
    EXPECT_EQ(view.color.color_diffs[0][0], 7.0f);
    // A new mesh (after clear) recomputes.
    make_view(view, {Color(0.1f, 0.2f, 0.3f), Color(0.3f, 0.2f, 0.1f)}, {{1}, {0}});
    view.compute_color_diffs();
    EXPECT_NE(view.color.color_diffs[0][0], 7.0f);
    EXPECT_FALSE(g_progress.empty());
    // A mesh without vertices has no directions to keep, and still reports.
    make_view(view, {}, {});
    // The stored directions themselves tell whether the work was done, and for an empty mesh they
    // stay empty, so the second call reports again.
    for (int k = 0; k < 2; k++) {
        g_progress.clear();
        view.compute_color_diffs();
        EXPECT_EQ(g_progress, "Calculando diferencia de color entre puntos vecinos... Hecho.\n");
        EXPECT_TRUE(view.color.color_diffs.empty());
    }
    TriMesh::set_dprintf_hook(nullptr);
}

TEST(MeshView, ClearKeepsOnlyTheFeatureSize)
{
    MeshView view;
    // The fields below get values other than their defaults, so that a field clear() forgets is
    // noticed.
    view.mesh = align_test::bumpy_patch(5, 1.0f, true);
    view.kd = new KDtree(view.mesh->vertices);
    view.xf = Xform::translation(1, 2, 3);
    view.overlap.assign(25, 1.0f);
    view.sample_cdf.assign(25, 0.5f);
    view.path = "a.ply";
    view.xf_path = "a.xf";
    view.reload_path = "b.ply";
    view.color.mode = 2;
    view.color.tolerance = 9.0f;
    view.color.last_tolerance = 9.0f;
    view.color.significant.assign(25, 1);
    view.ridges.marks.assign(25, true);
    view.display.shown = true;
    view.display.wireframe = 1;
    view.display.lit = 0;
    view.feature_size = 0.25f;

    view.clear();
    EXPECT_EQ(view.mesh, nullptr);
    EXPECT_EQ(view.kd, nullptr);
    EXPECT_EQ(align_test::max_difference(view.xf, Xform()), 0.0);
    EXPECT_TRUE(view.overlap.empty() && view.sample_cdf.empty());
    EXPECT_TRUE(view.path.empty() && view.xf_path.empty() && view.reload_path.empty());
    EXPECT_EQ(view.color.mode, 1);
    EXPECT_EQ(view.color.tolerance, 5.0f);
    EXPECT_EQ(view.color.last_tolerance, -1.0f);
    EXPECT_TRUE(view.color.significant.empty());
    EXPECT_TRUE(view.ridges.marks.empty());
    EXPECT_FALSE(view.display.shown);
    EXPECT_EQ(view.display.wireframe, 0);
    EXPECT_EQ(view.display.lit, 1);
    EXPECT_EQ(view.feature_size, 0.25f);
}

TEST(MeshView, AssignMakesAnIndependentCopyWithItsOwnTree)
{
    MeshView copy;
    {
        // The source dies at the end of this block, so a copy that still shared its mesh or tree
        // would be left with dangling pointers in the checks below.
        MeshView src;
        src.mesh = align_test::bumpy_patch(6, 2.0f, true);
        src.kd = new KDtree(src.mesh->vertices);
        src.xf = Xform::translation(0, 0, 1);
        src.color.mode = 0;
        src.color.significant.assign(36, 1);
        src.ridges.marks.assign(36, false);
        src.feature_size = 0.5f;
        src.path = "p.ply";
        EXPECT_TRUE(copy.assign(src));
        EXPECT_TRUE(copy.assign(copy)); // self-assignment keeps everything
    }
    ASSERT_NE(copy.mesh, nullptr);
    ASSERT_NE(copy.kd, nullptr);
    const Vec3 q = copy.mesh->vertices[14] + Vec3(0.001f, 0.0f, 0.0f);
    // The tree answers with a pointer into the vertex array it was built on, so this address shows
    // that the copy's tree refers to the copy's mesh.
    EXPECT_EQ(copy.kd->closest_to_point(q), &copy.mesh->vertices[14][0]);
    EXPECT_EQ(copy.xf[14], 1.0);
    EXPECT_EQ(copy.color.mode, 0);
    EXPECT_EQ(copy.color.significant.size(), 36u);
    EXPECT_EQ(copy.ridges.marks.size(), 36u);
    EXPECT_EQ(copy.feature_size, 0.5f);
    EXPECT_EQ(copy.path, "p.ply");

    MeshView empty, target;
    target.mesh = align_test::bumpy_patch(3, 1.0f);
    // Assigning from an empty view must also drop what the target held.
    target.assign(empty);
    EXPECT_EQ(target.mesh, nullptr);
    EXPECT_EQ(target.kd, nullptr);
}

namespace {

const char kTetrahedron[] =
    "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
    "property float z\nelement face 4\nproperty list uchar int vertex_indices\nend_header\n"
    "0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";

// Written row by row, with the translation (4, 5, 6) in the last column. Xform stores columns
// first, so the 4 arrives in element 12.
const char kShift[] = "1 0 0 4\n0 1 0 5\n0 0 1 6\n0 0 0 1\n";

} // namespace

TEST(MeshViewLoad, SidecarIsTheFileNameUpToItsLastDotPlusXf)
{
    align_test::QuietMesh quiet;
    const std::string dir = vexlor_test::temp_dir();
    ASSERT_EQ(mkdir((dir + "/scans.old").c_str(), 0700), 0);
    struct Case {
        const char *mesh;    // relative to dir
        const char *sidecar; // file written beside it, or null
        const char *contents;
        const char *xf_path; // expected, relative ("" = none)
        double tx;           // expected translation x
    } cases[] = {
        {"scan.ply", "scan.xf", kShift, "scan.xf", 4.0},
        {"scan2.ply", nullptr, nullptr, "scan2.xf", 0.0},
        {"short.ply", "short.xf", "1 0 0 4\n0 1 0 5\n", "short.xf", 0.0},
        {"trail.", "trail.xf", kShift, "trail.xf", 4.0},
        // A '.' in a folder name never counts: no sidecar, nothing read.
        {"scans.old/mesh", "scans.xf", kShift, "", 0.0},
    };
    // The sidecar's name is kept even if the file does not exist, as for scan2.ply. A file with
    // too few numbers is ignored as a whole and leaves the identity. The file scans.xf is bait:
    // cutting the whole path at its last dot would wrongly find it for scans.old/mesh.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mesh);
        const std::string path = dir + "/" + c.mesh;
        ASSERT_TRUE(vexlor_test::write_file(path, kTetrahedron));
        if (c.sidecar) {
            ASSERT_TRUE(vexlor_test::write_file(dir + "/" + c.sidecar, c.contents));
        }
        MeshView view;
        ASSERT_TRUE(view.load(path));
        EXPECT_EQ(view.path, path);
        EXPECT_EQ(view.xf_path, *c.xf_path ? dir + "/" + c.xf_path : std::string());
        EXPECT_EQ(view.xf[12], c.tx);
        EXPECT_EQ(view.xf[0], 1.0);
        EXPECT_TRUE(view.display.shown);
        const TriMesh *m = view.mesh;
        EXPECT_EQ(m->normals.size(), 4u);
        EXPECT_EQ(m->neighbors.size(), 4u);
        EXPECT_EQ(m->principal_curv1.size(), 4u);
        EXPECT_EQ(m->dcurv.size(), 4u);
        EXPECT_TRUE(m->bounding_sphere.valid);
        EXPECT_FALSE(m->strips.empty());
        // Loading does not build the tree; code that needs one creates it afterwards, as the tests
        // here do.
        EXPECT_EQ(view.kd, nullptr);
    }

    TriMesh::set_error_hook([](const char *) {});
    MeshView view;
    EXPECT_FALSE(view.load(dir + "/missing.ply"));
    EXPECT_EQ(view.mesh, nullptr);
    // The path is recorded even though the load failed, while the mesh and the shown flag stay as
    // they were.
    EXPECT_EQ(view.path, dir + "/missing.ply");
    EXPECT_FALSE(view.display.shown);

    // Loading over a loaded record replaces the mesh and drops its tree; a
    // failed load keeps what was there.
    ASSERT_TRUE(view.load(dir + "/scan.ply"));
    view.kd = new KDtree(view.mesh->vertices);
    ASSERT_TRUE(view.load(dir + "/scan2.ply"));
    // The old tree points into the vertices of the replaced mesh, so keeping it would leave it
    // dangling.
    EXPECT_EQ(view.kd, nullptr);
    const TriMesh *kept = view.mesh;
    EXPECT_FALSE(view.load(dir + "/missing.ply"));
    EXPECT_EQ(view.mesh, kept);
    TriMesh::set_error_hook(nullptr);
}

namespace {

// A tetrahedron shifted by dx along x, with byte colours per vertex.
std::string coloured_tetrahedron(int dx, const int (&rgb)[4][3])
{
    std::string text = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                       "property float y\nproperty float z\nproperty uchar red\n"
                       "property uchar green\nproperty uchar blue\nelement face 4\n"
                       "property list uchar int vertex_indices\nend_header\n";
    const int corner[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 4; i++)
        text += std::to_string(corner[i][0] + dx) + " " + std::to_string(corner[i][1]) + " " +
                std::to_string(corner[i][2]) + " " + std::to_string(rgb[i][0]) + " " +
                std::to_string(rgb[i][1]) + " " + std::to_string(rgb[i][2]) + "\n";
    return text + "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
}

} // namespace

// Data made for the old mesh have the new mesh's vertex count here, so
// nothing but the reload itself can tell they are stale.
TEST(MeshViewLoad, ReloadOverALoadedViewKeepsNothingMadeForTheOldMesh)
{
    align_test::QuietMesh quiet;
    const std::string dir = vexlor_test::temp_dir();
    const int old_rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    const int new_rgb[4][3] = {{10, 200, 30}, {200, 10, 30}, {30, 30, 30}, {90, 90, 250}};
    const std::string old_path = dir + "/old.ply", new_path = dir + "/new.ply";
    ASSERT_TRUE(vexlor_test::write_file(old_path, coloured_tetrahedron(0, old_rgb)));
    ASSERT_TRUE(vexlor_test::write_file(new_path, coloured_tetrahedron(5, new_rgb)));

    MeshView view;
    ASSERT_TRUE(view.load(old_path));
    view.kd = new KDtree(view.mesh->vertices);
    // From here the view gets data tied to the old mesh, which must vanish, mixed with user
    // settings, which must survive the reload.
    view.overlap.assign(4, 1.0f);
    view.sample_cdf = {0.25f, 0.5f, 0.75f, 1.0f};
    view.color.mode = 2;
    view.color.tolerance = 9.0f;
    compute_significant_colors(view);
    view.color.last_tolerance = 9.0f;
    view.compute_color_diffs();
    view.ridges.marks.assign(4, true);
    view.display.lit = 0;
    view.display.wireframe = 1;
    view.reload_path = new_path;
    view.feature_size = 0.25f;
    // These checks make sure there is something to discard; otherwise the emptiness expected after
    // the reload would prove nothing.
    ASSERT_EQ(view.color.significant.size(), 4u);
    ASSERT_EQ(view.color.color_diffs.size(), 4u);

    ASSERT_TRUE(view.load(new_path));
    EXPECT_EQ(view.kd, nullptr);
    EXPECT_TRUE(view.overlap.empty());
    EXPECT_TRUE(view.sample_cdf.empty());
    EXPECT_TRUE(view.color.significant.empty());
    EXPECT_TRUE(view.color.significant_colors.empty());
    EXPECT_TRUE(view.color.color_diffs.empty());
    EXPECT_EQ(view.color.last_tolerance, -1.0f);
    EXPECT_TRUE(view.ridges.marks.empty());
    // What the panel edits, the reload path and the feature size stay.
    EXPECT_EQ(view.color.mode, 2);
    EXPECT_EQ(view.color.tolerance, 9.0f);
    EXPECT_EQ(view.display.lit, 0);
    EXPECT_EQ(view.display.wireframe, 1);
    EXPECT_TRUE(view.display.shown);
    EXPECT_EQ(view.reload_path, new_path);
    EXPECT_EQ(view.feature_size, 0.25f);

    // The colour steps now work on the new mesh, as on a fresh record.
    MeshView fresh;
    ASSERT_TRUE(fresh.load(new_path));
    // The reloaded view kept its tolerance of 9, while a fresh one starts at 5, so both need the
    // same value before their significant vertices can be compared.
    fresh.color.tolerance = 9.0f;
    for (MeshView *v : {&view, &fresh}) {
        v->compute_color_diffs();
        compute_significant_colors(*v);
    }
    EXPECT_EQ(view.color.significant, fresh.color.significant);
    ASSERT_EQ(view.color.color_diffs.size(), 4u);
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(view.color.color_diffs[i][k], fresh.color.color_diffs[i][k]) << i;
}

// Out of memory anywhere in a load, in the reader or in what is made from
// the mesh after it, fails that load as an unreadable mesh does: "Out of
// memory." once, nothing half-built, the memory back, so that a small mesh
// loads next.  The limits reach from inside the reader to a complete load.
TEST(MeshViewLoad, OutOfMemoryFailsTheLoadAndASmallMeshLoadsNext)
{
    VEXLOR_ADDRESS_LIMIT_OR_SKIP();
    const std::string dir = vexlor_test::temp_dir();
    const std::string large = dir + "/large.ply", small = dir + "/small.ply";
    ASSERT_TRUE(align_test::write_large_patch(large));
    ASSERT_TRUE(align_test::write_large_patch(small, 10));
    // The values double as the exit codes of the limited run. Every return in the lambda below
    // yields this one type, as its deduced return type requires.
    enum Outcome { loaded = 0, failed = 1, half_built = 2, small_failed = 3 };
    vexlor_test::LoadOutcomes outcomes;
    for (int megabytes : {8, 40, 100, 160, 220, 280, 1024}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        // Megabytes become bytes by shifting 20 bits, so 40 gives 41943040. The cast comes first
        // because an int would overflow from 2048 on.
        vexlor_test::LimitedRun run = vexlor_test::run_with_address_limit(
            size_t(megabytes) << 20, [&] {
                TriMesh::set_verbosity(0);
                MeshView view;
                if (view.load(large)) {
                    const TriMesh &m = *view.mesh;
                    const size_t n = m.vertices.size();
                    bool whole = m.normals.size() == n && !m.strips.empty() &&
                                 m.bounding_sphere.valid && m.principal_curv1.size() == n &&
                                 m.dcurv.size() == n && m.neighbors.size() == n;
                    return whole && view.display.shown ? loaded : half_built;
                }
                // A failed first load may leave the path set and nothing else; a leftover mesh,
                // tree, shown flag or sidecar name counts as half-built.
                if (view.mesh || view.kd || view.display.shown || view.path != large ||
                    !view.xf_path.empty())
                    return half_built;
                view.clear();
                // The small patch has to load in the same process and under the same limit, which
                // works only if the failed load gave its memory back.
                return view.load(small) ? failed : small_failed;
            });
        ASSERT_TRUE(run.exited()) << "status " << run.status << ", " << run.err;
        // Both a complete load and a proper failure are accepted at each limit, since where the
        // boundary lies depends on the platform. The two remaining codes fail the test, and a
        // crash is caught by the check before.
        ASSERT_TRUE(run.code() == loaded || run.code() == failed) << run.code() << ", " << run.err;
        outcomes.count(run, run.code() == loaded, large);
    }
    outcomes.expect_every_kind();
}
