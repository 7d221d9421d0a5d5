// The one table from a fault to the message the user reads.
#pragma once

#include "fault.hpp"

#include <string>

// The message for `fault`, with its newline; `name` is the file the fault concerns (the input,
// or the output for cannot_write and write_failed) and is left out of messages that name none.
// Empty for Fault::none.
std::string fault_message(Fault fault, const char* name);
