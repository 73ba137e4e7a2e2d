// The dialog back-ends behind platform.h.  Each returns what the user
// answered, unchecked; dialogs.cpp picks the back-end and checks the name.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform_internal {

// Path of an executable zenity on PATH when a display is set; "" otherwise.
std::string find_zenity();

// zenity back-end.  The file chooser opens in folder (ending in '/'; none
// given when empty).  shown is false when zenity could not be started, so
// that the caller can ask on the terminal instead.
bool zenity_file_dialog(const std::string &zenity, bool save,
                        const std::vector<FileFilter> &filters, const std::string &folder,
                        std::string &path, bool &shown);
int zenity_question(const std::string &zenity, const std::string &text, const std::string &caption,
                    bool &shown);

// Calls the hook of set_dialog_wait_hook, if there is one.
void run_dialog_wait_hook();

// Terminal back-end.
bool terminal_file_dialog(bool save, const std::vector<FileFilter> &filters, std::string &path);
int terminal_question(const std::string &text, const std::string &caption);

// Title of the file dialogs (Windows-1252, like every user text).
inline const char *dialog_title(bool save) { return save ? "Guardar como" : "Abrir"; }

} // namespace platform_internal
