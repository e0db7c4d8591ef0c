#pragma once

#include <memory>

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

} // namespace tessaron
