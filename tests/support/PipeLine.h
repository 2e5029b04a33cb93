#pragma once

#include <string>

namespace kalvoris {

namespace test {

// The next line read from a child's output pipe `fd`, without its newline; what was read beyond
// it stays in `buffered` for the next call. "" after timeoutMs or at the end of the output. A line
// already waiting is taken even when the time is up.
std::string ReadPipeLine(int fd, std::string& buffered, int timeoutMs);

} // namespace test

} // namespace kalvoris
