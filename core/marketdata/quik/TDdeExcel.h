#pragma once

#include "core/marketdata/TIncomingQueue.h"
#include "platform/dde/DdeServer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace kalvoris {

enum TPokeAction {
    paAccept = 0, // queue the block and acknowledge
    paPass = 1,   // acknowledge, store nothing
    paReject = 2, // answer that the poke was not processed
};

using TDdePokeEvent =
    std::function<void(const std::string& topic, TPokeAction& action, TIncomingQueue*& queue)>;
using TDdeDataEvent = std::function<void(const std::string& topic)>;

// Why the DDE server could not start. what() is the built-in message; detail() is the service
// name (Register) or the socket path that does not fit (PathTooLong).
class TDdeExcelError : public std::runtime_error {
public:
    using Kind = kalvoris::dde::DdeError::Kind;
    TDdeExcelError(Kind kind, const std::string& what, std::string detail)
        : std::runtime_error(what), kind_(kind), detail_(std::move(detail)) {}
    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

// The DDE server the QUIK terminal pokes its tables into. It only queues the raw block and
// tells its owner; the market-data thread decodes and applies it.
class TDdeExcel {
public:
    TDdePokeEvent OnPoke;
    TDdeDataEvent OnData;

    // Registers serviceName; the handlers run through the executor (the owner's thread).
    // Throws TDdeExcelError when DDE cannot be set up or the name is taken.
    explicit TDdeExcel(const std::string& serviceName, kalvoris::dde::DdeExecutor executor = {});
    ~TDdeExcel();
    TDdeExcel(const TDdeExcel&) = delete;
    TDdeExcel& operator=(const TDdeExcel&) = delete;

    // The body of the DDE callback for a poke; a test may call it in-process.
    kalvoris::dde::DdePokeResult Poke(const std::string& topic, const std::string& item,
                                      std::vector<std::uint8_t>& data);

private:
    std::unique_ptr<kalvoris::dde::DdeServer> server_;
};

} // namespace kalvoris
