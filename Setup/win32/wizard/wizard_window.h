// Start-up's hand-over for an interactive run: builds the pages, shows the
// wizard window (wizard_form.h) and runs its message loop until the wizard
// closes; returns the page model's exit code.
#pragma once

struct TSetupProcess;

int RunWizardWindow(TSetupProcess& process);
