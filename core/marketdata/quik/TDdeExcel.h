#pragma once

#include "core/marketdata/TIncomingQueue.h"
#include "core/marketdata/quik/TCellRect.h"
#include "core/marketdata/quik/TVariantTable.h"
#include "core/structure/ProjectSettings.h"
#include "platform/dde/DdeServer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum TPokeAction {
    paAccept = 0, // queue the block and acknowledge
    paPass = 1,   // acknowledge, store nothing
    paReject = 2, // answer that the poke was not processed
};

using TDdePokeEvent =
    std::function<void(const std::string& topic, TPokeAction& action, TIncomingQueue*& queue)>;
using TDdeDataEvent = std::function<void(const std::string& topic)>;

// The DDE server the QUIK terminal pokes its tables into. It only queues the raw block and
// tells its owner; the market-data thread decodes and applies it.
class TDdeExcel {
public:
    // Largest block rectangle accepted: more rows or columns than any QUIK table export.
    static constexpr int MaxRows = 1000000;
    static constexpr int MaxCols = 256;
    static constexpr int MaxCells = 1 << 20;

    TDdePokeEvent OnPoke;
    TDdeDataEvent OnData;

    // Registers DdeServiceName; the handlers run through the executor (the owner's thread).
    // Throws std::runtime_error with the user's message when DDE cannot be set up or the name
    // is taken.
    explicit TDdeExcel(kalvoris::dde::DdeExecutor executor = {});
    ~TDdeExcel();
    TDdeExcel(const TDdeExcel&) = delete;
    TDdeExcel& operator=(const TDdeExcel&) = delete;

    // The body of the DDE callback for a poke; a test may call it in-process.
    kalvoris::dde::DdePokeResult Poke(const std::string& topic, const std::string& item,
                                      std::vector<std::uint8_t>& data);

    // Decodes one XlTable block. False, with the table cleared, when the block does not parse:
    // a record longer than the bytes left, a header that is not a table of at most MaxCells,
    // a float or integer record of a length that is no multiple of its value size, a string
    // run longer than its record.
    static bool XLTDecodeV(const std::uint8_t* data, std::size_t size, TVariantTable& out);
    // The rows and columns that a block's header announces; false when there is no header.
    static bool XLTHeader(const std::uint8_t* data, std::size_t size, int& rows, int& cols);
    // Reads "RaCb:RcCd" (any case) or a single "RaCb"; false for anything else, for numbers
    // below 1, for a last row or column before the first, or beyond MaxRows and MaxCols.
    static bool DecodeCellAddr(const std::string& item, TCellRect& rect);
    static void ClearTable(TVariantTable& table);
    // Position (from 1) of pattern in text at or after start, 0 when absent.
    static int PosEx(const std::string& pattern, const std::string& text, int start);

private:
    std::unique_ptr<kalvoris::dde::DdeServer> server_;
};

// The one server of the process, or null.
extern TDdeExcel* DdeExcel;
