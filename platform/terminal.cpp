// Terminal back-end: the dialogs' questions asked on standard output and
// answered on standard input, for sessions without a desktop.  An empty
// answer or the end of input is a cancel or a No.
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "platform/backend.h"
#include "platform/line_reader.h"

namespace platform_internal {

namespace {

void say(const std::string &cp1252) { std::fputs(cp1252_to_utf8(cp1252).c_str(), stdout); }

// Past this length an answer cannot be a usable name anyway (the dialogs
// refuse it as too long); the rest of a longer line is left to the next
// question, so that an input without line ends (a device) is never read on
// and on.
const size_t kLongestAnswer = 65536;

// One line of standard input without its line end (and a CR before it),
// cut after kLongestAnswer bytes; false at the end of input.  The
// end-of-input state is cleared again, so that a later question on a
// terminal can still be answered.
bool read_line(std::string &line)
{
    std::fflush(stdout);
    if (read_bounded_line(stdin, line, kLongestAnswer) != LineRead::end)
        return true;
    clearerr(stdin);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return false;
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
        // desktop dialog would.  A name no dialog takes goes back for the
        // caller's notice instead: an input of nothing else would be asked
        // about for ever.
        const bool usable = name.size() < size_t(FILE_NAME_CHARS) &&
                            name.find('\0') == std::string::npos;
        if (!save && usable && !existing_file(name)) {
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
