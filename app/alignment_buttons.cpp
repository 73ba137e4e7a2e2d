// "ICP" and "ICP_Color": run an alignment of mesh 2 onto mesh 1 and keep its
// result as a stored position; "SALIR": leave after asking.
#include "app/alignment_buttons.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/control_panel.h"
#include "app/records.h"
#include "app/ridges.h"
#include "panel/glui.h"
#include "platform/platform.h"

namespace {

// Where one kind of alignment keeps its result.
struct AlignmentResult {
    Xform ViewRecord::*stored; // the pose it leaves mesh 2 in
    GLUI_RadioButton *own;     // its position radio
    GLUI_RadioButton *other;   // the other alignment's position radio
    int position;              // its App::position
};

// Reports a run and, when it succeeded, stores its pose and shows it.
// "Grabar" needs the results of both alignments.
void finish(bool ok, float error, const AlignmentResult &result)
{
    if (!ok) {
        std::fprintf(stderr, "ICP failed\n");
        return;
    }
    std::fprintf(stderr, "ICP succeeded - distance = %f\n", error);
    App &app = *g_app;
    app.views->*result.stored = app.experiment->view2->xf;
    set_enabled(result.own, true);
    if (is_enabled(result.other))
        set_enabled(g_save_button, true);
    app.position = result.position;
}

} // namespace

void prepare_color_alignment(App &app)
{
    mark_ridge_vertices(app);
    for (MeshView *view : {app.experiment->view1, app.experiment->view2}) {
        if (!view->mesh)
            continue;
        if (view->color.significant_colors.empty() ||
            view->color.last_tolerance != view->color.tolerance)
            compute_significant_colors(*view);
    }
}

OutOfMemoryRestore::OutOfMemoryRestore(App &app, bool colour_run)
    : app_(app), colour_run_(colour_run), pose_(app.experiment->view2->xf)
{
    MeshView *views[2] = {app.experiment->view1, app.experiment->view2};
    for (int k = 0; k < 2; k++) {
        const TriMesh *m = views[k]->mesh;
        tables_[k] = m ? Tables{!m->faces.empty(), !m->neighbors.empty(), !m->adjacentfaces.empty(),
                                !m->boundary.empty()}
                       : Tables{true, true, true, true};
    }
}

void OutOfMemoryRestore::restore() const
{
    MeshView *views[2] = {app_.experiment->view1, app_.experiment->view2};
    views[1]->xf = pose_;
    for (int k = 0; k < 2; k++) {
        TriMesh *m = views[k]->mesh;
        if (!m)
            continue;
        // A need_ step that ran out of memory may leave its table partly
        // filled, and would take it for made.
        const Tables &had = tables_[k];
        if (!had.faces)
            m->faces.clear();
        if (!had.neighbors)
            m->neighbors.clear();
        if (!had.adjacentfaces)
            m->adjacentfaces.clear();
        if (!had.boundary)
            m->boundary.clear();
        if (colour_run_)
            views[k]->color.clear_data();
    }
    TriMesh::error_printf("Out of memory.\n");
}

void icp_button(int id)
{
    App &app = *g_app;
    Experiment &experiment = *app.experiment;
    app.options->move_mesh2 = 0;
    const OutOfMemoryRestore before(app, id == 2);
    try {
        if (id == 1) {
            bool ok = experiment.align(1, false, false);
            finish(ok, experiment.icp_error,
                   {&ViewRecord::icp_xf, g_icp_position_radio, g_color_icp_position_radio, 1});
        } else if (id == 2) {
            prepare_color_alignment(app);
            bool ok = experiment.align_color(1, false, false);
            finish(
                ok, experiment.color_icp_error,
                {&ViewRecord::color_icp_xf, g_color_icp_position_radio, g_icp_position_radio, 2});
        }
    } catch (const std::bad_alloc &) {
        before.restore();
    }
    GLUI_Master.sync_live_all();
}

void exit_button(int) { confirm_exit(); }

void confirm_exit()
{
    // "\xBF" is the Windows-1252 byte of the opening question mark.
    if (yes_no_box("\xBF"
                   "Desea salir del programa? El alineamiento puede ser interrumpido",
                   "Salir") == MESSAGE_YES)
        std::exit(0);
}
