#include "app/records.h"

App::App()
{
    position = 0;
    mesh_count = 0;
    views = new ViewRecord;
    options = new DisplayOptions;
    experiment = new Experiment;
}

App::~App()
{
    delete experiment;
    delete options;
    delete views;
}

App *init_app() { return new App; }

// Dynamic initialisation before main.  It depends on no other file's
// statics: the cameras' counter and the KD-tree pool need none.
App *g_app = init_app();
