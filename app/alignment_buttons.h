// The alignment buttons "ICP" and "ICP_Color", and "SALIR".
#pragma once

#include "mesh/xform.h"

class App;

// What the colour-assisted alignment needs first: the ridge and valley marks
// of both meshes (its geometric pass samples only those vertices) and their
// significant colours, made anew when missing or made for another tolerance.
void prepare_color_alignment(App &app);

// What an alignment press puts back when memory runs out part-way, taken
// when the press begins: mesh 2's pose, and the tables of both meshes that
// the press may have left half made (those not there yet, and, after a
// colour run, the colour data), dropped so that they are made anew when
// next needed.  A KD-tree is kept only once whole.
class OutOfMemoryRestore {
public:
    OutOfMemoryRestore(App &app, bool colour_run);
    // Puts all that back and says "Out of memory." on standard error.
    void restore() const;

private:
    struct Tables {
        bool faces, neighbors, adjacentfaces, boundary; // there at the start
    };
    App &app_;
    bool colour_run_;
    Xform pose_;
    Tables tables_[2];
};

// id 1: geometric ICP; id 2: colour-assisted ICP.  Out of memory, the press
// ends with "Out of memory." and everything as OutOfMemoryRestore keeps it.
void icp_button(int id);

// "SALIR": asks, and ends the process with status 0 on Yes.
void exit_button(int id);
void confirm_exit();
