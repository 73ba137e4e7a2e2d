// Result files: "Grabar", the per-trial files of the random experiment and
// "Cargar Ensayo".  A set of result files shares a stem: stem.zlb, three
// position files (stem_PosInicial.xf, stem_PosICP.xf, stem_PosICPcolor.xf)
// and the error table stem_error.xls.  Stems are names cut before the last
// '.' of their file name (a '.' in a folder name never counts).
#pragma once

#include <cstdio>
#include <string>

#include "align/experiment.h"

// printf onto the end of out: result files are built in memory, then
// written whole.
__attribute__((format(printf, 2, 3))) void append_printf(std::string &out, const char *format, ...);

// Writes the set under stem from g_app's experiment and stored poses,
// replacing an earlier set whole or not at all; false, with the reason on
// standard error naming the first file that could not be written, and then
// every earlier file of the set is as it was.
bool write_result_set(const std::string &stem);

// The error table of the log.  Consumes the run-start entries it uses, but
// only when the table was written.
bool write_error_table(const std::string &path, ExperimentLog &log);

// The set of one random trial: base cut before its last '.', then "_" and
// the trial number.
bool save_trial_results(const std::string &base, int trial);

// "Grabar".  Saves nothing, with a line on standard error, while a view
// holds no mesh.
void save_results(int id);

// The two mesh paths of an experiment file: its third and fourth lines, a
// trailing CR dropped.  False, with the reason on standard error, when the
// file cannot be read, either line is missing or empty, or one of the first
// four lines is longer than any path.  Nothing after the fourth is read.
bool read_experiment_paths(const std::string &path, std::string &mesh1, std::string &mesh2);

// "Cargar Ensayo": the stored experiment, its three poses and both meshes.
// False when the dialog is cancelled, a file cannot be read or a mesh cannot
// be loaded; the whole workbench (records, panel, both views) is then as it
// was.
bool load_experiment();
void load_experiment_button(int id);

// Opens a result file for writing (mode "wb" or "w"); null after
// perror("fopen") and "Error opening <path> for writing.\n" on standard
// error.
FILE *open_result_file(const std::string &path, const char *mode);
// Closes it; false after a message on standard error when anything written
// to it was lost (a full disk, say).
bool close_result_file(FILE *file, const std::string &path);
