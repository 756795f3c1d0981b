#pragma once

#include <string>

#include "cli.h"

namespace zu {

// Prints trace messages until COUNT arrived (0: until interrupted).
int trace_listen(long count, std::string &error);

}  // namespace zu
