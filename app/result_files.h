// Result files: "Grabar", the per-trial files of the random experiment and
// "Cargar Ensayo".  A set of result files shares a stem: stem.zlb, three
// position files (stem_PosInicial.xf, stem_PosICP.xf, stem_PosICPcolor.xf)
// and the error table stem_error.xls.
#pragma once

#include <string>

#include "align/experiment.h"

// Writes the set under stem; false, with the reason on standard error, at
// the first file that cannot be written (the files before it stay).
bool write_result_set(const std::string &stem);

// The error table of the log (consumes the run-start entries it uses).
bool write_error_table(const std::string &path, ExperimentLog &log);

// The set of one random trial: base cut before its last '.', then "_" and
// the trial number.
bool save_trial_results(const std::string &base, int trial);

// "Grabar".
void save_results(int id);

// "Cargar Ensayo": the stored experiment, its three poses and both meshes.
bool load_experiment();
void load_experiment_button(int id);
