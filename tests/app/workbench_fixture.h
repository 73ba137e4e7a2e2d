// A fresh workbench for each test: a new App with the whole control panel
// built on a panel window without a GLUT window of its own (controls work,
// nothing is drawn), the test window of tests/panel current for the GLUT
// calls the callbacks make, and a temporary working directory for the files
// the workbench writes there.  Also small coloured meshes written as files.
#pragma once

#include <unistd.h>

#include <climits>
#include <string>

#include "align/align_fixtures.h"
#include "app/control_panel.h"
#include "app/loading.h"
#include "app/records.h"
#include "mesh/trimesh.h"
#include "panel/test_window.h"
#include "support/test_support.h"

namespace vexlor_test {

// Whether a mesh file the test wrote loaded, and why not: a test asserts it
// and stops there rather than go on with a mesh that is not there.
inline ::testing::AssertionResult fixture_loaded(bool loaded, const std::string &path)
{
    if (loaded)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the mesh file " << path << " that the test wrote ("
                                         << read_file(path).size() << " bytes) does not load";
}

class WorkbenchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VEXLOR_GLUT_OR_SKIP();
        window = main_window();
        glutSetWindow(window);
        TriMesh::set_verbosity(0);
        saved_app = g_app;
        g_app = new App;
        glui = new GLUI;
        glui->set_main_gfx_window(window);
        build_control_panel(glui);
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            saved_cwd = cwd;
        dir = temp_dir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        if (!saved_app)
            return;
        delete glui;
        delete g_app;
        g_app = saved_app;
        TriMesh::set_verbosity(1);
        if (!saved_cwd.empty() && chdir(saved_cwd.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << saved_cwd;
        if (window)
            glutSetWindow(window);
    }

    App &app() { return *g_app; }
    MeshView &view1() { return *g_app->experiment->view1; }
    MeshView &view2() { return *g_app->experiment->view2; }

    // Loads view 1 (which 0) or view 2 (1) from a file, as a stored
    // experiment does, without a dialog.
    ::testing::AssertionResult load_file(int which, const std::string &path)
    {
        (which == 0 ? view1() : view2()).reload_path = path;
        return fixture_loaded(load_mesh(2 + which), path) << " as mesh " << which + 1;
    }

    int window = 0;
    GLUI *glui = nullptr;
    App *saved_app = nullptr;
    std::string saved_cwd;
    std::string dir; // the working directory of the test
};

// Writes mesh as binary PLY at path (the writer's own messages silenced).
inline bool write_mesh_file(TriMesh *mesh, const std::string &path)
{
    return mesh->write(path.c_str());
}

// A bumpy coloured patch (n x n vertices, size 2) cut to lo <= x <= hi,
// written to path; with a sidecar pose beside it when one is given.
inline bool write_patch(const std::string &path, float lo, float hi, bool colored = true,
                        int n = 40, const Xform *pose = nullptr)
{
    TriMesh *whole = align_test::bumpy_patch(n, 2.0f, colored);
    TriMesh *part = align_test::slab(*whole, lo, hi);
    bool ok = write_mesh_file(part, path);
    delete part;
    delete whole;
    if (ok && pose) {
        std::string::size_type dot = path.rfind('.');
        ok = dot != std::string::npos && pose->write(path.substr(0, dot + 1) + "xf");
    }
    return ok;
}

} // namespace vexlor_test
