#pragma once

#include <string>

namespace kalvoris::pellwick {

// One HTTP GET through libcurl, bounded in time and size: true with the body on a 2xx answer.
// Only http and https are followed; an answer over maxBodyBytes fails.
bool CurlHttpGet(const std::string& url, std::string& body, long timeoutMs,
                 std::size_t maxBodyBytes = 1 << 20);

} // namespace kalvoris::pellwick
