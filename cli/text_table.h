#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tessaron {

// Columns padded to their widest cell, two blanks apart, a rule under the
// header.
void print_table(std::ostream& out, const std::vector<std::string>& header,
                 const std::vector<std::vector<std::string>>& rows);

// A text from a file for a terminal: as shown_text gives it (control
// characters as '?'), and at most max_characters (UTF-8) characters, cut
// with "...".
std::string printable(const std::string& text, std::size_t max_characters);

} // namespace tessaron
