#include "app/result_files.h"

bool write_result_set(const std::string &) { return false; }
bool write_error_table(const std::string &, ExperimentLog &) { return false; }
bool save_trial_results(const std::string &, int) { return false; }
void save_results(int) {}
bool load_experiment() { return false; }
void load_experiment_button(int) {}
