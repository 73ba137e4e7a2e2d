#include "app/loading.h"

uint32_t g_sample_seed = 0;
bool choose_mesh_file(std::string &) { return false; }
bool choose_experiment_file(std::string &) { return false; }
void estimate_feature_size(MeshView &) {}
bool load_mesh(int) { return false; }
void mesh_button(int) {}
void light_toggled(int) {}
void view_mode_changed(int) {}
void position_changed(int) {}
