// Installing a group of package entries into a folder: what the "file"
// command does with its group. Runs on the script runner thread and publishes
// progress through the mailbox.
//
// Every file is recorded in the install log before it is written and only
// replaces an existing file once it has been written completely. A file that
// cannot be read from the package or written completely stops the
// installation with ESetupFileError naming the file and the reason, so that
// nothing is reported as installed that is not on disk. A target that
// another program holds is tried again and then asked about
// (WriteBufferToFile); after Cancel the group ends where it is.
#pragma once

#include <cstdint>
#include <string>

struct TSetupProcess;

// Size of the pieces in which entries of LargeEntrySize bytes or more are
// copied, so that they are never held in memory whole.
inline constexpr uint32_t LargeEntryChunkSize = 26214400;  // 25 MiB

// Writes every entry of the group below folder (used as given: the caller
// has expanded its path variables). An entry name that would leave the
// folder ("..", a drive or stream colon, a leading "\") or that Windows would
// not take as written (a device name) is refused with ESetupFileError before
// anything of it is recorded or written.
void ExtractGroup(TSetupProcess& process, const std::string& folder, uint16_t group);

// Copies the stored bytes of the entry at index (OriginalSize size) to
// target in chunks of at most chunkSize bytes (a chunked entry: chunk by
// chunk, each checked and inflated); displayName appears in the
// progress text with the bytes copied so far. A package that ends early is
// an ESetupFileError; nothing beyond what was read is written.
void CopyLargeEntryToFile(TSetupProcess& process, const std::string& target, const std::string& displayName,
                          uint64_t size, int index, uint32_t chunkSize = LargeEntryChunkSize);

// True when a package entry name stays inside the folder it is extracted to
// and names a file there that Windows takes as written: no part that is a
// device name ("NUL.txt", "aux") or ends in a dot or blank.
bool IsContainedEntryName(const std::string& name);
// Why the entry name is refused; empty when it is not.
std::string EntryNameProblem(const std::string& name);
