#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kalvoris::dde {

// Clipboard formats that the DDE peers exchange.
constexpr uint32_t DdeFormatText = 1;         // CF_TEXT
constexpr uint32_t DdeFormatXlTable = 0xC0DE; // the registered "XlTable" format

using DdeBytes = std::vector<uint8_t>;

// The answer to a poke: acknowledged, refused by the server, or no answer at all.
enum class DdePokeResult { Ack, NotProcessed, Timeout, Disconnected };

// Runs a callback on its owner's thread. An empty executor runs it on the caller's thread.
using DdeExecutor = std::function<void(std::function<void()>)>;

class DdeError : public std::runtime_error {
public:
    // PathTooLong: the service's socket path (the runtime folder, the namespace and the name)
    // does not fit a Unix socket address; path() names it.
    enum Kind { Init, Register, PathTooLong };
    DdeError(Kind kind, const std::string& what, std::string path = {})
        : std::runtime_error(what), kind_(kind), path_(std::move(path)) {}
    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }

private:
    Kind kind_;
    std::string path_;
};

// The longest topic, item or service name (the short-string limit of the DDE peers).
constexpr size_t DdeMaxName = 255;
// The largest frame a peer may send; a longer one ends the conversation.
constexpr uint32_t DdeMaxFrame = 64u << 20;

} // namespace kalvoris::dde
