// The control panel as it stands when the event loop starts: every control
// in creation order with its parent, kind, label, live variable, id,
// callback, start value and enabled state, and the handles kept to them.
#include <vector>

#include "app/alignment_buttons.h"
#include "app/loading.h"
#include "app/navigation.h"
#include "app/random_experiment.h"
#include "app/result_files.h"
#include "app/slider.h"
#include "workbench_fixture.h"

namespace {

using vexlor_test::WorkbenchTest;

// Every control below the main panel, parents before their children (the
// order they were created in).
void collect(GLUI_Control *c, std::vector<GLUI_Control *> &out)
{
    // The control passed in is not added itself, so the main panel gets no row. Adding a child
    // before descending into it gives depth-first order: a panel's whole subtree comes out before
    // its next sibling, as with group 6, its radios 7 and 8, then column 9.
    for (GLUI_Control *child : c->children) {
        out.push_back(child);
        collect(child, out);
    }
}

// What one control should look like. A row is matched to a control by position alone, so a new
// control needs its row at the same place in the table.
struct Row {
    int parent; // row number of the parent (from 1), 0 for the main panel
    int type;
    const char *label;
    // Compared as an address, so a control bound to a different variable of equal value still
    // fails; null for a control with no variable.
    void *live;
    int id;
    GLUI_Update_CB callback;
    bool enabled;
    // Looked at for PANEL and COLUMN rows only, where it must be given; the default lets the other
    // rows leave it out.
    int style = -1; // panel border or column bar; -1 where there is none
};

// Short names keep each table row on one line. The enum is unscoped so that its values convert to
// the int in Row::type without a cast.
enum {
    CHECK = GLUI_CONTROL_CHECKBOX,
    BUTTON = GLUI_CONTROL_BUTTON,
    RADIO = GLUI_CONTROL_RADIOBUTTON,
    GROUP = GLUI_CONTROL_RADIOGROUP,
    SLIDER = GLUI_CONTROL_SLIDER,
    PANEL = GLUI_CONTROL_PANEL,
    COLUMN = GLUI_CONTROL_COLUMN,
    SEPARATOR = GLUI_CONTROL_SEPARATOR
};
const int NONE = GLUI_PANEL_NONE, EMBOSSED = GLUI_PANEL_EMBOSSED;

// "Apariencia MallaN": its panel inside the one of row 14, and its
// controls bound to view's records.
void add_appearance_rows(std::vector<Row> &rows, const char *label, MeshView &view, int light_id)
{
    // Rows count from 1, so the row about to be added has number size + 1: with 14 rows present
    // the first appearance panel is 15, and the second, ten rows later, is 25.
    const int panel = int(rows.size()) + 1;
    rows.push_back({14, PANEL, label, nullptr, -1, nullptr, false, EMBOSSED});
    rows.push_back({panel, CHECK, "Brillo", &view.display.shiny, -1, nullptr, false});
    // The one control here with a callback; the id (0 or 1) is what differs between the two
    // panels' calls to it.
    rows.push_back({panel, CHECK, "Luz", &view.display.lit, light_id, light_toggled, false});
    rows.push_back({panel, CHECK, "Ver ambas caras", &view.display.both_faces, -1, nullptr, false});
    rows.push_back({panel, CHECK, "Ver mallado", &view.display.wireframe, -1, nullptr, false});
    // The panel and its four check boxes come before the group, so panel 15 has group 20. A check
    // box added above must raise this offset.
    const int group = panel + 5;
    rows.push_back({panel, GROUP, "", &view.color.mode, -1, nullptr, false});
    // The radios carry no variable of their own: the choice is kept in the group's,
    // view.color.mode.
    for (const char *color : {"Color blanco", "Color real", "Color Significativo"})
        rows.push_back({group, RADIO, color, nullptr, -1, nullptr, false});
    // The slider's parent is the panel again, not the radio group.
    rows.push_back({panel, SLIDER, "tolerancia", &view.color.tolerance, -1, nullptr, false});
}

TEST_F(WorkbenchTest, BuildsTheControlTableInOrder)
{
    // A reference, not a copy: the table takes the addresses of these fields and compares them
    // with those the controls are bound to.
    DisplayOptions &options = *app().options;
    std::vector<Row> rows = {
        {0, PANEL, "Cargar Ficheros", nullptr, -1, nullptr, true, EMBOSSED},
        {1, BUTTON, " Malla 1 ", nullptr, 0, mesh_button, true},
        {1, COLUMN, "", nullptr, -1, nullptr, true, 0},
        {1, BUTTON, " Malla 2 ", nullptr, 1, mesh_button, false},
        {0, PANEL, "Vistas", nullptr, -1, nullptr, true, EMBOSSED},
        {5, GROUP, "", &options.view_mode, 0, view_mode_changed, true},
        {6, RADIO, "Superpuestas", nullptr, -1, nullptr, false},
        {6, RADIO, "Separadas", nullptr, -1, nullptr, false},
        {5, COLUMN, "", nullptr, -1, nullptr, true, 1},
        {5, CHECK, "Mover malla2", &options.move_mesh2, -1, nullptr, false},
        {5, BUTTON, "Centrar", nullptr, 0, center_views, true},
        {0, BUTTON, "Cargar Ensayo", nullptr, 0, load_experiment_button, true},
        {0, PANEL, "", nullptr, -1, nullptr, true, NONE},
        {13, PANEL, "", nullptr, -1, nullptr, true, NONE},
    };
    // These two calls must stay between the fixed rows and the rest, because the row numbers are
    // worked out from the table's size at the time.
    add_appearance_rows(rows, "Apariencia Malla1", view1(), 0);
    add_appearance_rows(rows, "Apariencia Malla2", view2(), 1);
    // 14 fixed rows and two panels of ten make 34, so "Geometria" is row 35.
    const int geometry = int(rows.size()) + 1;
    // A second table, since its parents depend on that number: geometry + 5 is the "ICP" panel
    // (row 40) and geometry + 9 its radio group (row 44). Adding a row in between shifts these
    // offsets.
    std::vector<Row> rest = {
        {0, PANEL, "Geometria", nullptr, -1, nullptr, false, EMBOSSED},
        {geometry, CHECK, "Crestas", &options.ridges, -1, nullptr, false},
        {geometry, CHECK, "Valles", &options.valleys, -1, nullptr, false},
        {geometry, COLUMN, "", nullptr, -1, nullptr, false, 0},
        {geometry, SLIDER, "Umbral", &options.threshold, 0, nullptr, false},
        {0, PANEL, "ICP", nullptr, -1, nullptr, true, EMBOSSED},
        {geometry + 5, BUTTON, "ICP", nullptr, 1, icp_button, false},
        {geometry + 5, BUTTON, "ICP_Color", nullptr, 2, icp_button, false},
        {geometry + 5, BUTTON, "Aleatorio", nullptr, 3, random_experiment, true},
        {geometry + 5, GROUP, "", &app().position, 0, position_changed, true},
        {geometry + 9, RADIO, "INICIAL", nullptr, -1, nullptr, false},
        {geometry + 9, RADIO, "ICP", nullptr, -1, nullptr, false},
        {geometry + 9, RADIO, "ICP_COLOR", nullptr, -1, nullptr, false},
        {0, SEPARATOR, "", nullptr, -1, nullptr, true},
        {0, BUTTON, "Reset", nullptr, 0, reset_button, false},
        {0, BUTTON, "Grabar", nullptr, 0, save_results, false},
        {0, BUTTON, "SALIR", nullptr, 0, exit_button, true},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());

    std::vector<GLUI_Control *> made;
    collect(glui->main_panel, made);
    // Fatal, because the loop below indexes made by the rows' positions and must not run past its
    // end.
    ASSERT_EQ(made.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        GLUI_Control *c = made[i];
        SCOPED_TRACE(testing::Message() << "control " << i + 1 << " \"" << r.label << "\"");
        // Turns the row number into an index: parent 15 is made[14], and 0 stands for the main
        // panel, which is not in made.
        GLUI_Control *parent = r.parent ? made[size_t(r.parent - 1)] : glui->main_panel;
        EXPECT_EQ(c->parent_node, parent);
        EXPECT_EQ(c->type, r.type);
        // Compares the text itself, so the spaces in " Malla 1 " count.
        EXPECT_STREQ(c->name, r.label);
        EXPECT_EQ(c->ptr_val, r.live);
        EXPECT_EQ(c->user_id, r.id);
        EXPECT_EQ(c->callback, r.callback);
        // The control's own flag, which can differ from its parent's: the group in row 6 starts
        // enabled while its radios 7 and 8 do not.
        EXPECT_EQ(bool(c->enabled), r.enabled);
        if (r.type == PANEL) {
            EXPECT_EQ(static_cast<GLUI_Panel *>(c)->panel_type, r.style);
        }
        if (r.type == COLUMN) {
            EXPECT_EQ(static_cast<GLUI_Column *>(c)->draw_bar, r.style);
        }
        if (r.type == SLIDER) {
            GLUI_Slider *s = static_cast<GLUI_Slider *>(c);
            EXPECT_EQ(s->data_type, GLUI_SLIDER_FLOAT);
            EXPECT_EQ(s->live_type, GLUI_LIVE_FLOAT);
            EXPECT_EQ(s->float_low, 0.0f);
            // Only "Umbral" starts with a U; both "tolerancia" sliders run to 20.
            EXPECT_EQ(s->float_high, r.label[0] == 'U' ? 0.5f : 20.0f);
        }
    }
}

TEST_F(WorkbenchTest, ShowsTheRecordDefaultsAndKeepsHandlesToTheControlsItChanges)
{
    // For a check box int_val is 0 or 1; for a radio group it is the index of the chosen radio,
    // counted from 0. The group is reached as the parent of one of its radios.
    struct Shown {
        const GLUI_Control *control;
        int int_val;
    } shown[] = {
        {g_shiny_checkbox1, 1},
        {g_shiny_checkbox2, 1},
        {g_move_mesh2_checkbox, 0},
        {g_superimposed_radio->parent_node, 0}, // "Superpuestas"
        {g_real_color_radio1->parent_node, 1},  // "Color real"
        {g_real_color_radio2->parent_node, 1},
        {g_initial_position_radio->parent_node, 0}, // "INICIAL"
    };
    for (const Shown &s : shown) {
        SCOPED_TRACE(s.control->name);
        EXPECT_EQ(s.control->int_val, s.int_val);
    }
    EXPECT_EQ(g_tolerance_slider1->float_val, 5.0f);
    EXPECT_EQ(g_tolerance_slider2->float_val, 5.0f);
    // The "Umbral" slider is found as the panel's last child, so a control added after it would be
    // picked instead.
    const GLUI_Control *geometry_slider = g_geometry_panel->children.back();
    EXPECT_EQ(geometry_slider->float_val, 0.2f);

    // Each handle names the control of its label, inside the right panel.
    struct Handle {
        // The label alone does not settle which control a handle holds, as "Brillo" and others
        // occur in both appearance panels; panel then names the one it must lie in, and null skips
        // that check.
        const GLUI_Control *control;
        const char *label;
        const GLUI_Control *panel;
    } handles[] = {
        {g_mesh2_button, " Malla 2 ", nullptr},
        {g_superimposed_radio, "Superpuestas", nullptr},
        {g_separated_radio, "Separadas", nullptr},
        {g_move_mesh2_checkbox, "Mover malla2", nullptr},
        {g_appearance_panel1, "Apariencia Malla1", nullptr},
        {g_appearance_panel2, "Apariencia Malla2", nullptr},
        {g_shiny_checkbox1, "Brillo", g_appearance_panel1},
        {g_shiny_checkbox2, "Brillo", g_appearance_panel2},
        {g_real_color_radio1, "Color real", g_appearance_panel1},
        {g_real_color_radio2, "Color real", g_appearance_panel2},
        {g_significant_radio1, "Color Significativo", g_appearance_panel1},
        {g_significant_radio2, "Color Significativo", g_appearance_panel2},
        {g_tolerance_slider1, "tolerancia", g_appearance_panel1},
        {g_tolerance_slider2, "tolerancia", g_appearance_panel2},
        {g_geometry_panel, "Geometria", nullptr},
        {g_icp_button, "ICP", nullptr},
        {g_icp_color_button, "ICP_Color", nullptr},
        {g_random_button, "Aleatorio", nullptr},
        {g_initial_position_radio, "INICIAL", nullptr},
        {g_icp_position_radio, "ICP", nullptr},
        {g_color_icp_position_radio, "ICP_COLOR", nullptr},
        {g_reset_button, "Reset", nullptr},
        {g_save_button, "Grabar", nullptr},
    };
    for (const Handle &h : handles) {
        SCOPED_TRACE(h.label);
        ASSERT_NE(h.control, nullptr);
        EXPECT_STREQ(h.control->name, h.label);
        if (!h.panel)
            continue;
        const GLUI_Control *p = h.control->parent_node;
        // Climbs the whole chain, since a colour radio's direct parent is its group and the panel
        // comes one step higher. If the panel is never met, p ends null and the check fails.
        while (p && p != h.panel)
            p = p->parent_node;
        EXPECT_EQ(p, h.panel);
    }
    // "ICP" is the label of a panel, a button and a radio, so the type is what tells these handles
    // apart.
    EXPECT_EQ(g_icp_position_radio->type, GLUI_CONTROL_RADIOBUTTON);
    EXPECT_EQ(g_icp_button->type, GLUI_CONTROL_BUTTON);
}

TEST_F(WorkbenchTest, EnablingAPanelOrGroupReachesEveryControlInIt)
{
    // The loading code relies on this: enabling "Apariencia Malla1" enables
    // its colour radios too, which it then disables again for a mesh
    // without colours.
    set_enabled(g_appearance_panel1, true);
    // The radio sits two levels below the panel, inside its group, so this shows that enabling
    // goes deeper than direct children.
    EXPECT_TRUE(is_enabled(g_real_color_radio1));
    EXPECT_TRUE(is_enabled(g_tolerance_slider1));
    // Disabling one radio must leave the rest of the panel as it was.
    set_enabled(g_real_color_radio1, false);
    EXPECT_TRUE(is_enabled(g_shiny_checkbox1));
    EXPECT_FALSE(is_enabled(g_real_color_radio1));
    // Both helpers must accept a null control: setting does nothing and asking gives false.
    set_enabled(nullptr, true);
    EXPECT_FALSE(is_enabled(nullptr));
}

} // namespace
