// Reading one line of text from a stream no further than a bound, for
// inputs that may never end a line (a device, a file of one long line).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum class LineRead { line, end, too_long };

// One line of f without its line end (and a CR before it) into line.  end
// when f has no more; too_long when the line holds more than longest bytes,
// of which at most longest + 1 are read into line: the rest of that line
// stays in f, unread.  A last line without a line end is a line.
LineRead read_bounded_line(FILE *f, std::string &line, size_t longest);
