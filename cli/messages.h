#pragma once

#include <string>

namespace tessaron {

// Writes "tessaron-cli: <message>" and a line end to standard error in one
// piece, which a second stop request never cuts short.
void print_message(const std::string& message);

} // namespace tessaron
