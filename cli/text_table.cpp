/*
 * Lays out text tables and shortens texts for a terminal. Both jobs count UTF-8 characters rather
 * than bytes, by skipping continuation bytes, so accented text lines up and is never cut inside a
 * character.
 */
#include "cli/text_table.h"

#include <algorithm>

#include "history/shown_text.h"

namespace tessaron {
namespace {

// Continuation bytes have 10 as their top two bits: of the bytes C3 A9 for "é", only A9 matches,
// so the letter counts once.
bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Characters, not bytes: a UTF-8 sequence counts once.
std::size_t display_width(const std::string& text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !continuation_byte(c); }));
}

} // namespace

// Each row must have as many cells as the header, since the widths are indexed by the header's
// columns.
void print_table(std::ostream& out, const std::vector<std::string>& header,
                 const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::size_t> widths(header.size());
    for (std::size_t c = 0; c < header.size(); ++c) {
        widths[c] = display_width(header[c]);
        for (const auto& row : rows) {
            widths[c] = std::max(widths[c], display_width(row[c]));
        }
    }
    const auto print_row = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) {
                // A cell of 4 characters in a column of width 9 gets 7 blanks. The last cell gets
                // none, so the padding leaves no trailing blanks.
                line.append(widths[c] - display_width(row[c]) + 2, ' ');
            }
        }
        out << line << '\n';
    };
    print_row(header);
    std::size_t rule = 0;
    for (const std::size_t w : widths) {
        rule += w + 2;
    }
    // No gap follows the last column: widths 5 and 8 give 7 + 10 - 2 = 15 dashes. Wide tables stop
    // at 120.
    out << std::string(std::min<std::size_t>(rule - 2, 120), '-') << '\n';
    for (const auto& row : rows) {
        print_row(row);
    }
}

std::string printable(const std::string& raw, std::size_t max_characters)
{
    const std::string text = shown_text(raw);
    std::string result;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only the first byte of a character can pass the limit, so result holds whole characters
        // here.
        if (!continuation_byte(c) && ++characters > max_characters) {
            // Room for the three dots within the limit.
            std::size_t cut = result.size();
            // Steps back over three characters: "abcdefg" with a limit of 5 stops at "f" holding
            // "abcde", keeps "ab" and returns "ab...".
            for (int dropped = 0; dropped < 3 && cut > 0;) {
                --cut;
                if (!continuation_byte(result[cut])) {
                    ++dropped;
                }
            }
            result.resize(cut);
            return result + "...";
        }
        result += c;
    }
    return result;
}

} // namespace tessaron
