// The control panel: every control of the docked panel with its live
// variable, id and callback, and the handles the callbacks keep to the
// controls they enable, disable or test.
#pragma once

#include "panel/glui.h"

class GLUI_Slider;

extern GLUI_Button *g_mesh2_button;
extern GLUI_RadioButton *g_superimposed_radio, *g_separated_radio;
extern GLUI_Checkbox *g_move_mesh2_checkbox;
extern GLUI_Panel *g_appearance_panel1, *g_appearance_panel2;
extern GLUI_Checkbox *g_shiny_checkbox1, *g_shiny_checkbox2;
extern GLUI_RadioButton *g_real_color_radio1, *g_real_color_radio2;
extern GLUI_RadioButton *g_significant_radio1, *g_significant_radio2;
extern GLUI_Slider *g_tolerance_slider1, *g_tolerance_slider2;
extern GLUI_Panel *g_geometry_panel;
extern GLUI_Button *g_icp_button, *g_icp_color_button;
extern GLUI_Button *g_random_button;
extern GLUI_RadioButton *g_initial_position_radio;
extern GLUI_RadioButton *g_icp_position_radio, *g_color_icp_position_radio;
extern GLUI_Button *g_reset_button;
extern GLUI_Button *g_save_button;

// Creates the panel's controls in order on glui, bound to g_app's records,
// and leaves each enabled or disabled as at start-up.
void build_control_panel(GLUI *glui);

// Enables or disables a control; nothing for a null handle.
void set_enabled(GLUI_Control *control, bool enabled);
bool is_enabled(const GLUI_Control *control);
