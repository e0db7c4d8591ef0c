#pragma once

#include <string>
#include <string_view>

namespace tessaron {

// A text from a file (a processor's name, a label, a computer's name: from
// a history, a results file, anything that another program or person wrote)
// as a terminal or the window may show it. Every control character is
// replaced by '?': the C0 controls and DEL, which a terminal takes as
// commands (ESC starts an escape sequence), and the C1 controls U+0080 to
// U+009F, which some terminals take as commands too (U+009B starts one as
// ESC [ does). So is every byte that is not part of valid UTF-8, since a
// terminal of 8 bits takes the bytes 0x80 to 0x9F themselves as the C1
// controls. The rest stays as it is.
std::string shown_text(std::string_view text);

} // namespace tessaron
