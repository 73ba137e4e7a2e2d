// The alignment buttons "ICP" and "ICP_Color", and "SALIR".
#pragma once

class App;

// What the colour-assisted alignment needs first: the ridge and valley marks
// of both meshes (its geometric pass samples only those vertices) and their
// significant colours, made anew when missing or made for another tolerance.
void prepare_color_alignment(App &app);

// id 1: geometric ICP; id 2: colour-assisted ICP.
void icp_button(int id);

// "SALIR": asks, and ends the process with status 0 on Yes.
void exit_button(int id);
void confirm_exit();
