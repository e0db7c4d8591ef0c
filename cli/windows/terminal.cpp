#include "cli/terminal.h"

#include <windows.h>

namespace tessaron {

// Only a console has a mode; the C library's isatty also says yes for the
// NUL device, where redrawing would be pointless.
bool stderr_is_terminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

} // namespace tessaron
