// The Debug view: the package header, its entries and the setup information
// in a scrolling text box, shown modally until the user closes it.
#pragma once

#include "setup_process.h"

void ShowDebugView(const TSetupProcess& process);
