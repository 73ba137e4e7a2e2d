// File dialogs and the question box: picks the back-end for each call and
// applies the rules both back-ends share (the size of the name buffer).
#include <cstdio>

#include "platform/backend.h"
#include "platform/platform.h"

using namespace platform_internal;

namespace {

// A name that would not fit the name buffer is refused rather than cut, so
// that nothing is ever read or written under a different name.
bool accept_name(const std::string &name)
{
    if (name.size() >= size_t(FILE_NAME_CHARS)) {
        std::printf("Nombre de fichero demasiado largo (%zu caracteres; el maximo es %d)\n",
                    name.size(), FILE_NAME_CHARS - 1);
        std::fflush(stdout);
        return false;
    }
    if (name.find('\0') != std::string::npos) {
        std::printf("Nombre de fichero no valido\n");
        std::fflush(stdout);
        return false;
    }
    return !name.empty();
}

bool file_dialog(bool save, const std::vector<FileFilter> &filters, std::string &path)
{
    std::string chosen;
    bool ok = false, shown = false;
    std::string zenity = find_zenity();
    if (!zenity.empty())
        ok = zenity_file_dialog(zenity, save, filters, chosen, shown);
    if (!shown)
        ok = terminal_file_dialog(save, filters, chosen);
    if (!ok || !accept_name(chosen))
        return false;
    path = chosen;
    return true;
}

} // namespace

bool open_file_dialog(const std::vector<FileFilter> &filters, std::string &path)
{
    return file_dialog(false, filters, path);
}

bool save_file_dialog(const std::vector<FileFilter> &filters, std::string &path)
{
    return file_dialog(true, filters, path);
}

int yes_no_box(const std::string &text, const std::string &caption)
{
    bool shown = false;
    int answer = MESSAGE_NO;
    std::string zenity = find_zenity();
    if (!zenity.empty())
        answer = zenity_question(zenity, text, caption, shown);
    if (!shown)
        answer = terminal_question(text, caption);
    return answer == MESSAGE_YES ? MESSAGE_YES : MESSAGE_NO;
}
