/*
 * Checks, over a table of inputs, that shown_text replaces control characters and malformed UTF-8
 * with question marks and passes other text through unchanged.
 */
#include "history/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaron {
namespace {

// A C1 control in valid UTF-8 is one character and gives one mark for its two bytes; malformed
// input gives one mark per byte.
TEST(ShownText, ControlCharactersAndBrokenUtf8BecomeQuestionMarks)
{
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    // The NUL case passes its length, since the text would otherwise end there. Literals are split
    // after \x9b because the 2 would count as another hex digit.
    const Case cases[] = {
        {"plain", "AMD Ryzen 9 7950X 16-Core Processor", "AMD Ryzen 9 7950X 16-Core Processor"},
        {"an escape sequence", "x\x1b[31mred", "x?[31mred"},
        {"the window title", "\x1b]0;owned\x07", "?]0;owned?"},
        {"line ends and a tab", "a\r\nb\tc", "a??b?c"},
        {"a NUL and DEL", std::string("a\0b\x7f", 4), "a?b?"},
        {"C1 controls as UTF-8: U+0080, U+009B, U+009F",
         "\xc2\x80|\xc2\x9b"
         "2J|\xc2\x9f",
         "?|?2J|?"},
        {"U+00A0 and beyond stay", "\xc2\xa0\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80",
         "\xc2\xa0\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80"},
        {"a lone C1 byte, as an 8-bit terminal takes it",
         "\x9b"
         "2J",
         "?2J"},
        {"a sequence cut short", "ab\xe6\x97", "ab??"},
        {"an overlong slash", "\xc0\xaf", "??"},
        {"an overlong C1 control", "\xe0\x82\x9b", "???"},
        {"a surrogate", "\xed\xa0\x80", "???"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "????"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown_text(c.text), c.shown) << c.what;
}

} // namespace
} // namespace tessaron
