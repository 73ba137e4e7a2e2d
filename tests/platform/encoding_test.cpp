#include <gtest/gtest.h>

#include "platform/platform.h"

TEST(Cp1252ToUtf8, ConvertsWindowsBytesAndKeepsUtf8)
{
    struct Case {
        std::string in, out;
    };
    for (const Case &c : {
             Case{"", ""},
             Case{"plain ASCII", "plain ASCII"},
             Case{"\xBF"
                  "Desea salir?",
                  "\xC2\xBF"
                  "Desea salir?"},
             Case{"S\xF3lo color", "S\xC3\xB3lo color"},
             Case{"\x80 \x99 \x9F", "\xE2\x82\xAC \xE2\x84\xA2 \xC5\xB8"},
             // Bytes Windows-1252 leaves undefined.
             Case{"\x81\x8D\x8F\x90\x9D",
                  "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
             // A UTF-8 file name inside a Windows-1252 text.
             Case{"fichero /home/jos\xC3\xA9/a.ply\n\xBFSeguir?",
                  "fichero /home/jos\xC3\xA9/a.ply\n\xC2\xBFSeguir?"},
             Case{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
             // Not UTF-8: a lead byte cut short, an overlong form, a surrogate.
             Case{"\xC3", "\xC3\x83"},
             Case{"\xC0\xAF", "\xC3\x80\xC2\xAF"},
             Case{"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
         }) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(cp1252_to_utf8(c.in), c.out);
    }
}
