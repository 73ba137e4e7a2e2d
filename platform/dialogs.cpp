// File dialogs and the question box: picks the back-end for each call and
// applies the rules both back-ends share (the size of the name buffer, the
// folder a file dialog starts in).
#include <cstdio>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/platform.h"

using namespace platform_internal;

namespace {

// Folders of the file opened last and of the file saved last in this run,
// each ending in '/'; empty until such a file has been chosen.  Kept apart
// so that results do not follow the inputs into the folder they came from.
std::string g_open_folder, g_save_folder;

std::string &last_folder(bool save) { return save ? g_save_folder : g_open_folder; }

std::string working_directory()
{
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf))
        return std::string();
    std::string dir = buf;
    return dir.back() == '/' ? dir : dir + "/";
}

bool is_directory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where a file dialog opens: the folder of the last choice of its kind
// while it still exists, else the working directory.
std::string start_folder(bool save)
{
    const std::string &last = last_folder(save);
    if (!last.empty() && is_directory(last))
        return last;
    return working_directory();
}

// A relative name (typed on the terminal) is taken from the working
// directory it was chosen in.
void remember_folder_of(const std::string &chosen, bool save)
{
    std::string full = chosen.front() == '/' ? chosen : working_directory() + chosen;
    last_folder(save) = full.substr(0, full.rfind('/') + 1);
}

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
        ok = zenity_file_dialog(zenity, save, filters, start_folder(save), chosen, shown);
    if (!shown)
        ok = terminal_file_dialog(save, filters, chosen);
    // A dialog whose display went ended without the user's answer.
    run_dialog_wait_hook();
    if (!ok || !accept_name(chosen))
        return false;
    path = chosen;
    remember_folder_of(chosen, save);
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
    run_dialog_wait_hook();
    return answer == MESSAGE_YES ? MESSAGE_YES : MESSAGE_NO;
}
