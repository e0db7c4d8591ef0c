#include "cli/terminal.h"

#include <cstdio>
#include <string>

#include <windows.h>

namespace tessaron {

// Only a console has a mode; the C library's isatty also says yes for the
// NUL device, where redrawing would be pointless.
bool stderr_is_terminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// Straight to the handle: the C library would send a console each character
// on its own.
void write_stderr(std::string_view text)
{
    std::string crlf;
    crlf.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    std::fflush(stderr);
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    const char* next = crlf.data();
    DWORD left = static_cast<DWORD>(crlf.size());
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, next, left, &written, nullptr) || written == 0) {
            return; // nowhere to write: the progress is only a courtesy
        }
        next += written;
        left -= written;
    }
}

} // namespace tessaron
