#include "progress.h"

#include "setup_process.h"

void SetStatusText(TSetupProcess& process, const std::u16string& text) {
  if (!process.HasStatusLabel) return;
  {
    TLock hold(process.Mailbox.Lock);
    process.Mailbox.StatusText = text;
    process.Mailbox.StatusChanged = true;
  }
  process.WakeForNews();
}

void StepProgress(TSetupProcess& process, bool publish) {
  if (!process.HasProgressBar) return;
  ++process.StepCounter;
  if (!publish) return;
  {
    TLock hold(process.Mailbox.Lock);
    process.Mailbox.ProgressCount = process.StepCounter;
    process.Mailbox.ProgressChanged = true;
  }
  process.WakeForNews();
}

// The finish page's label belongs to the main thread: the text travels
// through the mailbox like the status text and is applied by the wait loop.
void SetFinishText(TSetupProcess& process, const std::u16string& text) {
  if (!process.HasFinishText) return;
  {
    TLock hold(process.Mailbox.Lock);
    process.Mailbox.FinishText = text;
    process.Mailbox.FinishChanged = true;
  }
  process.WakeForNews();
}
