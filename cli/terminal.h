#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tessaron {

// Whether standard error is a terminal (a console on Windows), where the
// progress line can be redrawn in place.
bool stderr_is_terminal();

// For as long as one lives, what the runner writes through std::cout and
// std::cerr to a console shows as the UTF-8 that it is: paths with accents,
// in any script. Files and pipes get the UTF-8 bytes as they are.
class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    struct Streams;
    std::unique_ptr<Streams> streams_;
};

// Writes text to standard error in one piece, line ends as the platform's
// text files have them. The progress line is redrawn ten times a second, and
// a write to a console is a round trip to the console host (under Wine,
// several to its server as well): the Windows C library writes a console's
// text one character at a time, some 750 round trips a second taken from the
// workers of a multi-core run.
void write_stderr(std::string_view text);

// Why a write to standard output that just failed with the C library's
// error failed, in words. The Windows C library says "Invalid argument" of a
// pipe whose reader has ended; that is told as on Linux, "Broken pipe".
std::string write_failure_reason(int error);

} // namespace tessaron
