// Terminal back-end: the dialogs' questions asked on standard output and
// answered on standard input, for sessions without a desktop.  An empty
// answer or the end of input is a cancel or a No.
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "platform/backend.h"

namespace platform_internal {

namespace {

void say(const std::string &cp1252) { std::fputs(cp1252_to_utf8(cp1252).c_str(), stdout); }

// One line of standard input without its line end (and a CR before it);
// false at the end of input.  The end-of-input state is cleared again, so
// that a later question on a terminal can still be answered.
bool read_line(std::string &line)
{
    std::fflush(stdout);
    char *buf = nullptr;
    size_t cap = 0;
    ssize_t n = getline(&buf, &cap, stdin);
    if (n < 0) {
        std::free(buf);
        clearerr(stdin);
        std::fputs("\n", stdout);
        std::fflush(stdout);
        return false;
    }
    line.assign(buf, size_t(n));
    std::free(buf);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool existing_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_yes(std::string answer)
{
    size_t b = answer.find_first_not_of(" \t"), e = answer.find_last_not_of(" \t");
    answer = b == std::string::npos ? std::string() : answer.substr(b, e - b + 1);
    for (char &c : answer)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // "s\xC3\xAD" is "sí" in UTF-8.
    for (const char *yes : {"s", "si", "s\xC3\xAD", "y", "yes"})
        if (answer == yes)
            return true;
    return false;
}

} // namespace

bool terminal_file_dialog(bool save, const std::vector<FileFilter> &filters, std::string &path)
{
    std::string header = std::string("\n") + dialog_title(save);
    for (size_t i = 0; i < filters.size(); i++)
        header += (i ? ", " : " - ") + filters[i].description;
    say(header + "\n");
    for (;;) {
        say("Nombre del fichero (en blanco para cancelar): ");
        std::string name;
        if (!read_line(name) || name.empty())
            return false;
        // The open dialogs admit only files that exist; ask again, as the
        // desktop dialog would.
        if (!save && !existing_file(name)) {
            say("No existe el fichero: " + name + "\n");
            continue;
        }
        path = name;
        return true;
    }
}

int terminal_question(const std::string &text, const std::string &caption)
{
    say("\n" + caption + "\n" + text + " [s/N]: ");
    std::string answer;
    if (!read_line(answer))
        return MESSAGE_NO;
    return is_yes(answer) ? MESSAGE_YES : MESSAGE_NO;
}

} // namespace platform_internal
