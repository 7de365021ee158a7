// Replacing and deleting files that another program holds for a while.
//
// Virus scanners, the search indexer and backup tools open a file for a
// moment; a game that is closing keeps its program and libraries until it has
// ended; a file copied from a disc is read-only. Each makes a replace or a
// delete fail with a sharing violation, a lock violation or access denied.
// These helpers clear the read-only attribute and try again for a few
// seconds; only then is the user asked (AskAboutHeldFile).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "system_services.h"

// How long a held file is tried again before the user is asked, in all.
constexpr uint32_t kHeldFileRetryMs = 5000;
// The first pause between two tries; each pause doubles up to the last.
constexpr uint32_t kHeldFileFirstPauseMs = 50, kHeldFileLastPauseMs = 500;

// Waits the given time. The main thread passes one that keeps its window
// answering; empty means the system's Sleep.
using TWaitFunction = std::function<void(uint32_t milliseconds)>;

// True for the failures that may pass on their own (FileFailure::InUse and
// FileFailure::AccessDenied).
bool MayPassWithTime(FileFailure failure);

// Runs attempt until it succeeds, until it fails for a reason that waiting
// cannot help, or until kHeldFileRetryMs have passed on the system's clock
// since its first failure. After an access-denied failure onDenied runs (it
// clears the read-only attribute) before the next try; the first time, that
// try follows at once. On failure the system's last error is the last try's.
bool RetryWhileHeld(TSystem& system, const std::function<bool()>& attempt, const std::function<void()>& onDenied,
                    const TWaitFunction& wait);

// MoveFile(from, to, replace) and DeleteFile(path), tried again that way;
// the target's read-only attribute is cleared after access denied.
bool ReplaceFileRetrying(TSystem& system, const std::string& from, const std::string& to,
                         const TWaitFunction& wait = {});
bool DeleteFileRetrying(TSystem& system, const std::string& path, const TWaitFunction& wait = {});

// Asks the user to close the program that holds path (a Retry/Cancel box
// naming the file, the action and the system's reason). True for Retry.
// Unattended (-suppressmsgboxes) the answer is Cancel.
bool AskAboutHeldFile(TSystem& system, const std::string& doing, const std::string& path, const std::string& reason);
