/*
 * Asks isatty whether stderr is attached to a terminal.
 */
#include "cli/terminal.h"

#include <unistd.h>

namespace tessaron {

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

} // namespace tessaron
