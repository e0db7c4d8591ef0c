#include "cli/messages.h"

#include <iostream>

#include "cli/stop_signals.h"

namespace tessaron {

void print_message(const std::string& message)
{
    const std::string line = "tessaron-cli: " + message + "\n";
    const StopSignalsBlocked blocked; // a second stop request ends the runner, but after the line
    std::cerr << line << std::flush;
}

} // namespace tessaron
