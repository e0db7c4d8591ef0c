#include "cli/terminal.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace tessaron {

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

// A terminal shows the bytes as its locale says, which is UTF-8 nearly everywhere.
struct Utf8Console::Streams {};
Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

void write_stderr(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

std::string write_failure_reason(int error) { return std::strerror(error); }

} // namespace tessaron
