// Reading a line no further than a bound (see line_reader.h).
#include "platform/line_reader.h"

LineRead read_bounded_line(FILE *f, std::string &line, size_t longest)
{
    line.clear();
    int c;
    // One byte more than the bound, for a CR before the line end.
    while ((c = std::getc(f)) != EOF && c != '\n') {
        line.push_back(char(c));
        if (line.size() > longest)
            break;
    }
    if (c == EOF && line.empty())
        return LineRead::end;
    if (c != EOF && c != '\n') {
        // Full: a line end may still follow the CR-sized extra byte.
        c = std::getc(f);
        if (c != '\n' && c != EOF)
            std::ungetc(c, f);
    }
    const bool ended = c == '\n' || c == EOF;
    if (ended && !line.empty() && line.back() == '\r')
        line.pop_back();
    return ended && line.size() <= longest ? LineRead::line : LineRead::too_long;
}
