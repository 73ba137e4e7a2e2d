// The control table: creation order, labels, live variables, ids,
// callbacks and the state each control starts in.
#include "app/control_panel.h"

#include "app/alignment_buttons.h"
#include "app/loading.h"
#include "app/navigation.h"
#include "app/random_experiment.h"
#include "app/records.h"
#include "app/result_files.h"
#include "app/slider.h"

// Builds the control panel in one pass, where the order of the calls is the order of the controls
// on screen, and keeps handles to those that must be reached later. Check boxes, radio groups and
// sliders write straight into fields of the application's records, where the drawing code, for
// one, finds the display switches at its next frame; buttons carry an id and a callback instead.
// The handles are null until build_control_panel has run, and set_enabled and is_enabled accept
// null, so both may be called before that.
GLUI_Button *g_mesh2_button = nullptr;
GLUI_RadioButton *g_superimposed_radio = nullptr, *g_separated_radio = nullptr;
GLUI_Checkbox *g_move_mesh2_checkbox = nullptr;
GLUI_Panel *g_appearance_panel1 = nullptr, *g_appearance_panel2 = nullptr;
GLUI_Checkbox *g_shiny_checkbox1 = nullptr, *g_shiny_checkbox2 = nullptr;
GLUI_RadioButton *g_real_color_radio1 = nullptr, *g_real_color_radio2 = nullptr;
GLUI_RadioButton *g_significant_radio1 = nullptr, *g_significant_radio2 = nullptr;
GLUI_Slider *g_tolerance_slider1 = nullptr, *g_tolerance_slider2 = nullptr;
GLUI_Panel *g_geometry_panel = nullptr;
GLUI_Button *g_icp_button = nullptr, *g_icp_color_button = nullptr;
GLUI_Button *g_random_button = nullptr;
GLUI_RadioButton *g_initial_position_radio = nullptr;
GLUI_RadioButton *g_icp_position_radio = nullptr, *g_color_icp_position_radio = nullptr;
GLUI_Button *g_reset_button = nullptr;
GLUI_Button *g_save_button = nullptr;

void set_enabled(GLUI_Control *control, bool enabled)
{
    if (!control)
        return;
    if (enabled)
        control->enable();
    else
        control->disable();
}

// A null handle counts as disabled, so a caller can test a control that has not been created yet.
bool is_enabled(const GLUI_Control *control) { return control && control->enabled; }

namespace {

// Carries one view's handles out of add_appearance_panel, so that the same code serves both meshes
// and build_control_panel sorts the results into the globals ending in 1 and 2.
struct AppearanceControls {
    GLUI_Panel *panel;
    GLUI_Checkbox *shiny;
    GLUI_RadioButton *real_color;
    GLUI_RadioButton *significant;
    GLUI_Slider *tolerance;
};

// "Apariencia MallaN": the display switches, colour mode and tolerance of
// one view; its "Luz" carries the mesh's index as id.
AppearanceControls add_appearance_panel(GLUI *glui, GLUI_Panel *parent, const char *label,
                                        MeshView &view, int light_id)
{
    AppearanceControls c;
    c.panel = glui->add_panel_to_panel(parent, label, GLUI_PANEL_EMBOSSED);
    c.shiny = glui->add_checkbox_to_panel(c.panel, "Brillo", &view.display.shiny, -1, nullptr);
    glui->add_checkbox_to_panel(c.panel, "Luz", &view.display.lit, light_id, light_toggled);
    glui->add_checkbox_to_panel(c.panel, "Ver ambas caras", &view.display.both_faces, -1, nullptr);
    glui->add_checkbox_to_panel(c.panel, "Ver mallado", &view.display.wireframe, -1, nullptr);
    // The buttons number themselves from 0 in the order they are added, and that number lands in
    // color.mode. bind_mesh_arrays switches on it: 0 white, 1 the mesh's own colours, 2 the
    // significant ones. Reordering the buttons would change what each one shows.
    GLUI_RadioGroup *colors = glui->add_radiogroup_to_panel(c.panel, &view.color.mode, -1, nullptr);
    glui->add_radiobutton_to_group(colors, "Color blanco");
    c.real_color = glui->add_radiobutton_to_group(colors, "Color real");
    c.significant = glui->add_radiobutton_to_group(colors, "Color Significativo");
    // No callback is needed: significant_colors compares whole parts when it draws. Moving from
    // 3.2 to 3.9 keeps the colours, while reaching 4.0 computes them again.
    c.tolerance = glui->add_slider_to_panel(c.panel, "tolerancia", GLUI_SLIDER_FLOAT, 0.0f, 20.0f,
                                            &view.color.tolerance, -1, nullptr);
    // GLUI passes the disabling on to the controls the panel already holds, so this comes after
    // the last one is added.
    c.panel->disable();
    return c;
}

} // namespace

// g_app, its options and its experiment with both views must exist before the call, and must
// outlive the panel, since GLUI keeps pointers to their fields.
void build_control_panel(GLUI *glui)
{
    App &app = *g_app;
    DisplayOptions &options = *app.options;
    Experiment &experiment = *app.experiment;

    GLUI_Panel *files = glui->add_panel("Cargar Ficheros", GLUI_PANEL_EMBOSSED);
    glui->add_button_to_panel(files, " Malla 1 ", 0, mesh_button);
    // Controls added after this go into a new column; the 0 leaves out the dividing line that the
    // 1 under "Vistas" draws.
    glui->add_column_to_panel(files, 0);
    g_mesh2_button = glui->add_button_to_panel(files, " Malla 2 ", 1, mesh_button);
    g_mesh2_button->disable();

    GLUI_Panel *views_panel = glui->add_panel("Vistas", GLUI_PANEL_EMBOSSED);
    // Button order gives view_mode its meaning: 0 superimposed, 1 separated. draw_mesh_view
    // applies a view's own xf only in mode 0, and display ignores the mode while a single mesh is
    // loaded.
    GLUI_RadioGroup *view_modes = glui->add_radiogroup_to_panel(views_panel, &options.view_mode, 0,
                                                                view_mode_changed);
    g_superimposed_radio = glui->add_radiobutton_to_group(view_modes, "Superpuestas");
    g_separated_radio = glui->add_radiobutton_to_group(view_modes, "Separadas");
    g_superimposed_radio->disable();
    g_separated_radio->disable();
    glui->add_column_to_panel(views_panel, 1);
    g_move_mesh2_checkbox = glui->add_checkbox_to_panel(views_panel, "Mover malla2",
                                                        &options.move_mesh2, -1, nullptr);
    g_move_mesh2_checkbox->disable();
    glui->add_button_to_panel(views_panel, "Centrar", 0, center_views);

    glui->add_button("Cargar Ensayo", 0, load_experiment_button);

    GLUI_Panel *outer = glui->add_panel("", GLUI_PANEL_NONE);
    GLUI_Panel *appearance = glui->add_panel_to_panel(outer, "", GLUI_PANEL_NONE);
    // The last argument becomes the id of "Luz", which is how light_toggled can tell the two
    // meshes apart.
    AppearanceControls mesh1 = add_appearance_panel(glui, appearance, "Apariencia Malla1",
                                                    *experiment.view1, 0);
    AppearanceControls mesh2 = add_appearance_panel(glui, appearance, "Apariencia Malla2",
                                                    *experiment.view2, 1);
    g_appearance_panel1 = mesh1.panel;
    g_shiny_checkbox1 = mesh1.shiny;
    g_real_color_radio1 = mesh1.real_color;
    g_significant_radio1 = mesh1.significant;
    g_tolerance_slider1 = mesh1.tolerance;
    g_appearance_panel2 = mesh2.panel;
    g_shiny_checkbox2 = mesh2.shiny;
    g_real_color_radio2 = mesh2.real_color;
    g_significant_radio2 = mesh2.significant;
    g_tolerance_slider2 = mesh2.tolerance;

    g_geometry_panel = glui->add_panel("Geometria", GLUI_PANEL_EMBOSSED);
    // These switches show only on meshes with triangle strips, because draw_mesh_view skips the
    // ridge and valley overlay for a mesh drawn as points.
    glui->add_checkbox_to_panel(g_geometry_panel, "Crestas", &options.ridges, -1, nullptr);
    glui->add_checkbox_to_panel(g_geometry_panel, "Valles", &options.valleys, -1, nullptr);
    glui->add_column_to_panel(g_geometry_panel, 0);
    glui->add_slider_to_panel(g_geometry_panel, "Umbral", GLUI_SLIDER_FLOAT, 0.0f, 0.5f,
                              &options.threshold, 0, nullptr);
    g_geometry_panel->disable();

    GLUI_Panel *icp = glui->add_panel("ICP", GLUI_PANEL_EMBOSSED);
    g_icp_button = glui->add_button_to_panel(icp, "ICP", 1, icp_button);
    g_icp_color_button = glui->add_button_to_panel(icp, "ICP_Color", 2, icp_button);
    // Unlike the two ICP buttons, this one is left enabled at start-up.
    g_random_button = glui->add_button_to_panel(icp, "Aleatorio", 3, random_experiment);
    // Here too the order sets the value: app.position is 0 for "INICIAL", 1 for "ICP" and 2 for
    // "ICP_COLOR".
    GLUI_RadioGroup *positions = glui->add_radiogroup_to_panel(icp, &app.position, 0,
                                                               position_changed);
    g_initial_position_radio = glui->add_radiobutton_to_group(positions, "INICIAL");
    g_icp_position_radio = glui->add_radiobutton_to_group(positions, "ICP");
    g_color_icp_position_radio = glui->add_radiobutton_to_group(positions, "ICP_COLOR");
    g_icp_button->disable();
    g_icp_color_button->disable();
    g_initial_position_radio->disable();
    g_icp_position_radio->disable();
    g_color_icp_position_radio->disable();

    glui->add_separator();
    g_reset_button = glui->add_button("Reset", 0, reset_button);
    g_save_button = glui->add_button("Grabar", 0, save_results);
    // No handle is kept, as this button stays enabled from the start.
    glui->add_button("SALIR", 0, exit_button);
    g_reset_button->disable();
    g_save_button->disable();
}
