/*
 * Performs one bounded HTTP GET with libcurl. A write callback appends into the caller's string
 * through a Sink and refuses any chunk that would take the body past the limit, which aborts the
 * transfer. Global curl setup runs once per process, and each call's easy handle is freed on every
 * return path.
 */
#include "bridges/pellwick/CurlHttpClient.h"

#include <curl/curl.h>
#include <memory>

namespace kalvoris::pellwick {

namespace {

struct Sink {
    std::string* body;
    std::size_t limit;
};

// curl may deliver a body in many chunks, and the limit counts their sum: with limit 1024, a
// 600-byte chunk then a 500-byte chunk fails on the second.
size_t Write(char* data, size_t size, size_t count, void* user) {
    Sink* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (sink->body->size() + bytes > sink->limit) {
        return 0; // makes curl fail the transfer
    }
    sink->body->append(data, bytes);
    return bytes;
}

} // namespace

bool CurlHttpGet(const std::string& url, std::string& body, long timeoutMs,
                 std::size_t maxBodyBytes) {
    // A function-local static runs the global init once; a failed init is remembered, and every
    // later call fails.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) {
        return false;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        return false;
    }
    // Cleared before the transfer; after a failure it may still hold part of an answer.
    body.clear();
    Sink sink{&body, maxBodyBytes};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // Statuses of 400 and up make curl_easy_perform fail, so the check below only has to turn away
    // the rest outside 2xx.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    if (curl_easy_perform(c) != CURLE_OK) {
        return false;
    }
    // A redirect is not followed, and its body is no rate list.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status < 300;
}

} // namespace kalvoris::pellwick
