#pragma once

#include <cstdint>
#include <string>

// The files the program reads whole (projects, scripts, quote data, logs, settings) must be
// regular files of a sane size: a device, a pipe or a folder named as one would hang the reader,
// or feed it without end.
constexpr std::uintmax_t kMaxTextFileBytes = std::uintmax_t{256} << 20;
constexpr std::uintmax_t kMaxQuoteDataFileBytes = std::uintmax_t{64} << 30;

// Whether path names (through symbolic links) a regular file of at most maxBytes.
bool IsReadableFile(const std::string& path, std::uintmax_t maxBytes = kMaxTextFileBytes);

// Whether a save may put a file at path: nothing is there yet, or a regular file (through
// symbolic links). A device, a pipe or a folder is never replaced.
bool IsReplaceableFile(const std::string& path);
