#pragma once

namespace tessaron {

// Whether standard error is a terminal (a console on Windows), where the
// progress line can be redrawn in place.
bool stderr_is_terminal();

} // namespace tessaron
