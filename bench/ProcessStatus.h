/*
 * Reads /proc/self/status line by line and returns the named field's value in kB, or -1 when the
 * file cannot be opened or the field is missing.
 */
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kalvoris::bench {

// A field of /proc/self/status in kB (VmHWM, VmRSS), or -1.
inline long StatusKb(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kb = std::strtol(line + length + 1, nullptr, 10);
    std::fclose(status);
    return kb;
}

} // namespace kalvoris::bench
