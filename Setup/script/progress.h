// The runner's side of the progress mailbox: status text, gauge steps and
// the finish page's text. Called on the runner thread; the wizard's wait loop
// applies what they publish. Each does nothing while the page set lacks the
// control it feeds.
#pragma once

#include <string>

struct TSetupProcess;

void SetStatusText(TSetupProcess& process, const std::u16string& text);
void StepProgress(TSetupProcess& process, bool publish);
void SetFinishText(TSetupProcess& process, const std::u16string& text);
