// What the workbench asks of the desktop: file dialogs, the yes/no question
// box, and the camera's own copy of the high-resolution counter.
//
// The dialogs are shown with zenity when it is on PATH and a display is set;
// otherwise the same question is asked on the terminal (prompt on standard
// output, answer on standard input).  Which one is decided at each call, so
// callers never care.  Texts are Windows-1252 (the workbench's "¿" and "ó");
// they are shown as UTF-8.  No text or file name ever reaches a shell.
#pragma once

#include <string>
#include <vector>

#include "mesh/timer.h"

// One entry of a dialog's file-type list.  description is what the user
// sees ("Archivos PLY (*.ply)"), pattern the names it admits ("*.ply"; several
// patterns are separated by ';').  Names match regardless of case.
struct FileFilter {
    std::string description;
    std::string pattern;
};

// Size of a dialog's name buffer in characters, its terminating zero
// included: a chosen path holds at most FILE_NAME_CHARS - 1 characters.
const int FILE_NAME_CHARS = 260;

// Results of yes_no_box.
const int MESSAGE_YES = 6;
const int MESSAGE_NO = 7;

// Asks for an existing file to read, the first filter selected.  Returns true
// with the chosen path in path; false when the user cancels, in which case
// path is left as it was.  A name too long for the name buffer is refused
// with a notice on standard output and counts as a cancel.  Opens in the
// folder of the file opened last in this run, or in the working directory
// when there is none or it has gone.
bool open_file_dialog(const std::vector<FileFilter> &filters, std::string &path);

// Asks for a file to write, the first filter selected.  New names are
// accepted, and replacing an existing file asks nothing.  Results as for
// open_file_dialog; opens in the folder of the file saved last in this run
// (files opened do not count), else in the working directory.
bool save_file_dialog(const std::vector<FileFilter> &filters, std::string &path);

// Shows text under caption with Yes and No buttons, No being the default.
// Returns MESSAGE_YES for Yes and MESSAGE_NO for No or a closed box (on the
// terminal: an empty answer or the end of input).
int yes_no_box(const std::string &text, const std::string &caption);

// Called about four times a second while the program waits for a dialog
// shown by another process, so that it can stop waiting when that dialog
// can no longer be answered (its display has gone), and once more when any
// dialog has ended, before its answer is acted upon (a dialog process ends
// with its display, as if cancelled).  Null, the default, waits for the
// answer however long it takes.
void set_dialog_wait_hook(void (*hook)());

// Windows-1252 text as UTF-8.  Valid UTF-8 sequences inside it (a file name
// embedded in a message) pass through unchanged; the five bytes that
// Windows-1252 leaves undefined become U+FFFD.
std::string cp1252_to_utf8(const std::string &text);

// The camera's counter: the same monotonic clock as mesh/timer.h, with a
// cached frequency of its own.  camera_now() is 0 when the clock cannot be
// read; camera_seconds_between(t1, t0) is the seconds from t0 to t1, or 1.0
// when there is no clock.  Safe to call before main.
Timestamp camera_now();
float camera_seconds_between(const Timestamp &t1, const Timestamp &t0);
