// The answer a message box takes when nobody may be asked: an unattended run
// ("-suppressmsgboxes") and the test stand-in of the system use the same table,
// so a test sees what a deployment tool would get.
//
//   Buttons        Answer   Why
//   Ok             Ok       information and errors only have OK
//   OkCancel       Ok       the script's "messagebox": carry on as the publisher intended
//   RetryCancel    Cancel   retrying cannot succeed without a person changing something
//   YesNo          No       a question is never agreed to on the user's behalf
#pragma once

#include "ui_hooks.h"

MessageAnswer SuppressedAnswer(MessageButtons buttons);

// "OK", "OK/Cancel", ... and "OK", "Cancel", ... as a log line shows them.
const char* ButtonsName(MessageButtons buttons);
const char* AnswerName(MessageAnswer answer);
const char* IconName(MessageIcon icon);
