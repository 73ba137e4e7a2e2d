// Loading a mesh into the fixed (1) or the moving (2) view: the dialog, the
// feature-size estimate, the panel controls that now apply and the framing
// of the views; and the small panel callbacks.
#include "app/loading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/control_panel.h"
#include "app/navigation.h"
#include "app/records.h"
#include "app/slider.h"
#include "mesh/nan_order.h"
#include "panel/glui.h"
#include "platform/platform.h"

uint32_t g_sample_seed = 0;

bool choose_mesh_file(std::string &path)
{
    static const std::vector<FileFilter> kFilters = {{"Archivos PLY (*.ply)", "*.ply"},
                                                     {"Archivos WRML (*.wrl)", "*.wrl"},
                                                     {"Archivos OBJ (*.obj)", "*.obj"}};
    return open_file_dialog(kFilters, path);
}

bool choose_experiment_file(std::string &path)
{
    static const std::vector<FileFilter> kFilters = {{"Archivos zlb (*.zlb)", "*.zlb"}};
    return open_file_dialog(kFilters, path);
}

void estimate_feature_size(MeshView &view)
{
    TriMesh *mesh = view.mesh;
    if (!mesh)
        return;
    const std::vector<float> &curv1 = mesh->principal_curv1, &curv2 = mesh->principal_curv2;
    const size_t nv = std::min(curv1.size(), curv2.size());
    constexpr size_t most = 500;
    const size_t n = std::min(nv, most);
    // On the stack: right after a load that only just fitted in memory this
    // step must not be the one that runs out.
    std::array<float, 2 * most> samples;
    size_t count = 0;
    for (size_t i = 0; i < n; i++) {
        g_sample_seed = g_sample_seed * 1664525u + 1013904223u;
        size_t index = g_sample_seed % nv;
        samples[count++] = std::fabs(curv1[index]);
        samples[count++] = std::fabs(curv2[index]);
    }

    mesh->need_bounding_sphere();
    const float cap = float(double(mesh->bounding_sphere.radius) * double(0.05f));
    if (count == 0) {
        view.feature_size = cap;
        return;
    }
    // The 10th percentile; NaN curvatures (degenerate faces) sort last.
    size_t k = size_t(float(count) * 0.1f);
    std::nth_element(samples.begin(), samples.begin() + std::ptrdiff_t(k),
                     samples.begin() + std::ptrdiff_t(count), NanLastLess());
    const float e = samples[k];
    // A zero (or NaN) magnitude has no finite quotient: the cap holds.
    view.feature_size = e > 0.0f ? std::min(0.01f / e, cap) : cap;
}

namespace {

bool has_colors(const MeshView &view) { return has_vertex_colors(view.mesh); }

// "Color real" and "Color Significativo" only for a mesh with colours,
// which then starts in "Color real"; otherwise "Color blanco".
void apply_color_controls(MeshView &view, GLUI_RadioButton *real, GLUI_RadioButton *significant)
{
    bool colored = has_colors(view);
    set_enabled(real, colored);
    set_enabled(significant, colored);
    view.color.mode = colored ? 1 : 0;
}

// The colour-assisted alignment and the random experiment need colours on
// both meshes.
void apply_color_alignment_buttons()
{
    const Experiment &experiment = *g_app->experiment;
    bool both = has_colors(*experiment.view1) && has_colors(*experiment.view2);
    set_enabled(g_icp_color_button, both);
    set_enabled(g_random_button, both);
}

void mesh1_loaded()
{
    App &app = *g_app;
    ViewRecord &views = *app.views;
    MeshView &view1 = *app.experiment->view1;
    if (app.mesh_count == 0)
        app.mesh_count = 1;
    set_enabled(g_mesh2_button, true);
    set_enabled(g_appearance_panel1, true);
    apply_color_controls(view1, g_real_color_radio1, g_significant_radio1);
    set_enabled(g_tolerance_slider1, true);
    set_enabled(g_geometry_panel, true);
    if (app.experiment->view2->mesh)
        apply_color_alignment_buttons();
    update_view_sphere(2);
    views.view_xf = framing(views.scene_sphere);
    update_view_sphere(0);
    views.upper_view_xf = framing(views.sphere1);
}

void mesh2_loaded()
{
    App &app = *g_app;
    ViewRecord &views = *app.views;
    MeshView &view2 = *app.experiment->view2;
    views.initial_xf = view2.xf;
    set_enabled(g_initial_position_radio, true);
    app.mesh_count = 2;
    set_enabled(g_superimposed_radio, true);
    set_enabled(g_separated_radio, true);
    set_enabled(g_move_mesh2_checkbox, false);
    set_enabled(g_appearance_panel2, true);
    apply_color_controls(view2, g_real_color_radio2, g_significant_radio2);
    set_enabled(g_tolerance_slider2, true);
    set_enabled(g_icp_button, true);
    set_enabled(g_reset_button, true);
    apply_color_alignment_buttons();
    // The upper pane keeps its pose.
    update_view_sphere(2);
    views.view_xf = framing(views.scene_sphere);
    update_view_sphere(0);
    update_view_sphere(1);
    views.lower_view_xf = framing(views.sphere2);
    if (app.options->view_mode == 0)
        set_enabled(g_move_mesh2_checkbox, true);
}

} // namespace

bool load_mesh(int which)
{
    if (which < 0 || which > 3)
        return false;
    Experiment &experiment = *g_app->experiment;
    const bool second = which % 2 == 1;
    MeshView &view = second ? *experiment.view2 : *experiment.view1;
    std::string path;
    if (which < 2) {
        if (!choose_mesh_file(path))
            return false;
    } else {
        // Copied first: clearing the view empties it.
        path = view.reload_path;
    }

    view.clear();
    if (!view.load(path))
        return false;
    estimate_feature_size(view);
    if (second)
        mesh2_loaded();
    else
        mesh1_loaded();
    GLUI_Master.sync_live_all();
    return true;
}

void mesh_button(int id)
{
    if (!load_mesh(id))
        std::printf("Imposible cargar la malla seleccionada\n");
}

void light_toggled(int id)
{
    if (id != 0 && id != 1)
        return;
    const MeshView &view = id == 0 ? *g_app->experiment->view1 : *g_app->experiment->view2;
    set_enabled(id == 0 ? g_shiny_checkbox1 : g_shiny_checkbox2, view.display.lit != 0);
}

void view_mode_changed(int) { set_enabled(g_move_mesh2_checkbox, g_app->options->view_mode == 0); }

void position_changed(int)
{
    ViewRecord &views = *g_app->views;
    const Xform *stored[3] = {&views.initial_xf, &views.icp_xf, &views.color_icp_xf};
    int position = g_app->position;
    if (position >= 0 && position < 3)
        g_app->experiment->view2->xf = *stored[position];
}
