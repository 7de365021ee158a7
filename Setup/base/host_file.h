// The few C runtime file calls that differ between hosts, under one name each.
// host_file_posix.cpp implements them here; the Windows build takes
// win32_host_file.cpp, which hands UTF-16 names to the system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// path is UTF-8 with "\" or "/" between folders.
std::FILE* HostOpenFile(const std::string& path, const char* mode);
bool HostRemoveFile(const std::string& path);
bool HostSeek(std::FILE* file, int64_t position);
int64_t HostTell(std::FILE* file);
// The file's size, -1 when it cannot be read.
int64_t HostFileSize(std::FILE* file);
bool HostTruncate(std::FILE* file, int64_t size);
