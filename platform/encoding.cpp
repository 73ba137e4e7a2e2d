// Windows-1252 to UTF-8, letting valid UTF-8 through: the workbench's texts
// are Windows-1252, but a file name spliced into them is the file system's
// UTF-8, and both must read right in a UTF-8 dialog or terminal.
#include <cstdint>

#include "platform/platform.h"

namespace {

// Code points of bytes 0x80..0x9F; 0 where Windows-1252 defines none.
const uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void append_utf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence (at least two bytes) starting at
// s[i], or 0 when there is none: no overlong forms, surrogates or code
// points above U+10FFFF.
size_t utf8_sequence(const std::string &s, size_t i)
{
    auto byte = [&](size_t k) { return k < s.size() ? uint8_t(s[k]) : uint8_t(0); };
    auto cont = [&](size_t k, uint8_t lo, uint8_t hi) {
        uint8_t b = byte(k);
        return k < s.size() && b >= lo && b <= hi;
    };
    uint8_t b = byte(i);
    if (b >= 0xC2 && b <= 0xDF)
        return cont(i + 1, 0x80, 0xBF) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        uint8_t lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        uint8_t lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) && cont(i + 3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

} // namespace

std::string cp1252_to_utf8(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (size_t i = 0; i < text.size();) {
        uint8_t b = uint8_t(text[i]);
        if (b < 0x80) {
            out += char(b);
            i++;
            continue;
        }
        if (size_t n = utf8_sequence(text, i)) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        uint32_t cp = b;
        if (b < 0xA0)
            cp = kHighControls[b - 0x80] ? kHighControls[b - 0x80] : 0xFFFD;
        append_utf8(out, cp);
        i++;
    }
    return out;
}
