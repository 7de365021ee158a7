// The compiled script decoded back into readable lines, for mksetup
// --inspect: position, keyword, parameters, group numbers and jump targets.
#pragma once

#include <ostream>

#include "buffer_type.h"

// Prints every line of a "CompiledLines" entry. Returns false (after
// printing what could be read) when the entry is damaged: cut short, a line
// index out of step with its position, an unknown command, or group numbers
// not in line order.
bool DescribeCompiledLines(const TBytes& entry, TStoredText form, std::ostream& out);
