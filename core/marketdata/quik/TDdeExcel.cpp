/*
 * Wraps a DDE server that takes pokes from the QUIK terminal and turns each accepted one into a
 * queued block. The constructor installs the poke and advise-start handlers and turns a DdeError
 * from server creation into TDdeExcelError. Poke asks OnPoke how to treat the topic and which
 * queue to use, queues the bytes with the current time, then calls OnData.
 */
#include "core/marketdata/quik/TDdeExcel.h"

#include "core/marketdata/quik/TDdeQueItem.h"

#include <stdexcept>

namespace kalvoris {

using namespace kalvoris::dde;

TDdeExcel::TDdeExcel(const std::string& serviceName, DdeExecutor executor) {
    DdeServer::Handlers handlers;
    // The handler captures this, so server_ is released in the destructor while the object is
    // still whole.
    handlers.poke = [this](const std::string& topic, const std::string& item, std::uint32_t,
                           DdeBytes& data) { return Poke(topic, item, data); };
    // Only connect and poke are served: advise loops and requests are answered with 0.
    handlers.adviseStart = [](const std::string&, const std::string&, std::uint32_t) {
        return false;
    };
    try {
        server_ =
            std::make_unique<DdeServer>(serviceName, std::move(handlers), std::move(executor));
    } catch (const DdeError& e) {
        // A Register failure carries the service name as its detail. Any other kind carries the
        // socket path for PathTooLong, or the DDE error text otherwise.
        if (e.kind() == DdeError::Register)
            throw TDdeExcelError(
                e.kind(), "Не удалось зарегистрировать имя DDE-сервиса '" + serviceName + "'",
                serviceName);
        throw TDdeExcelError(e.kind(), "Не удалось выполнить инициализацию DDE",
                             e.kind() == DdeError::PathTooLong ? e.path() : e.what());
    }
}

TDdeExcel::~TDdeExcel() {
    server_.reset();
}

DdePokeResult TDdeExcel::Poke(const std::string& topic, const std::string& item,
                              std::vector<std::uint8_t>& data) {
    // With no OnPoke set, this default paPass acknowledges every poke and keeps nothing.
    TPokeAction action = paPass;
    TIncomingQueue* queue = nullptr;
    if (OnPoke)
        OnPoke(topic.substr(0, DdeMaxName), action, queue);
    if (action == paReject)
        return DdePokeResult::NotProcessed;
    // A passed block is acknowledged and dropped; the data handler is not told of it.
    if (action == paPass)
        return DdePokeResult::Ack;
    // An accept with no queue still acknowledges and calls OnData, but stores nothing. The data is
    // moved into the block, so the caller's vector must not be read afterwards.
    if (action == paAccept && queue) {
        TDdeQueItem block;
        block.Topic = topic.substr(0, DdeMaxName);
        block.Item = item.substr(0, DdeMaxName);
        block.Data = std::move(data);
        queue->Push(TIncomingItem::Make(ikQuikBlock, std::move(block), Now()));
    }
    // OnData gets the full topic, not the one cut to DdeMaxName.
    if (OnData)
        OnData(topic);
    return DdePokeResult::Ack;
}

} // namespace kalvoris
