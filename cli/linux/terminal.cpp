#include "cli/terminal.h"

#include <unistd.h>

namespace tessaron {

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

// A terminal shows the bytes as its locale says, which is UTF-8 nearly everywhere.
struct Utf8Console::Streams {};
Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

} // namespace tessaron
