#pragma once

#include "core/structure/TradeInstrument.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kalvoris {

inline constexpr std::size_t TerminalKindCount = 9;

// How the program reaches a kind's terminal.
enum class TerminalFamily : std::uint8_t {
    Quik,   // Gorrick, with the Ambrel bridge
    Ostrix, // MetaTrader and the kinds served like it
    Venlow,
    Dde, // the program's own DDE clients
};

// When a kind is offered: in the connection menu (Ostrix and Venlow kinds only once their
// library is loaded) and for a new leg.
enum class TerminalOffer : std::uint8_t {
    Always,
    WithBridge, // its family's library is loaded and its bridge program was found
    Never,
};

// Which settings dialog serves a leg of the kind.
enum class LegDialogKind {
    None, // no dialog, nothing is changed
    Quik,
    MetaTrader,
    Rithmic,
    Integral,
    SimpleLeading, // the terminal's name in the caption and a symbol
};

// One kind of terminal, everything the program's layers tell apart by kind.
struct TerminalKindInfo {
    TerminalCode Code;
    // Fixed, never translated: the item of the leg's terminal choice, the simple dialog's
    // caption and the menu's captions.
    const char* Name;
    TerminalFamily Family;
    TerminalOffer Offer;
    // The log's message keys. For a DDE client the library error is its advise failure.
    const char* FailureKey;
    const char* ConnectedKey;
    const char* LibraryErrorKey;
    const char* DisconnectedKey;
    // The bridge program's file below the program folder and its working folder ("" for the
    // caller's); a null file: the kind has none.
    const char* BridgeFile;
    const char* BridgeFolder;
    LegDialogKind Dialog;
    // A new leg's account: the bridge's terminal number; 0 none.
    int LegAccount;
    // The window's actions are A<stem>Connect and A<stem>Disconnect.
    const char* ActionStem;
    // Places in the shut-down's disconnects, in the connection menu and in the leg's terminal
    // choice (-1: never offered there).
    int DisconnectRank;
    int MenuRank;
    int ChoiceRank;
};

// Keyed by the terminal code: row i is code i.
// clang-format off
inline constexpr std::array<TerminalKindInfo, TerminalKindCount> TerminalKinds = {{
    {TerminalQuik, "Quik", TerminalFamily::Quik, TerminalOffer::Always,
     "RS_Ambrel_Connection_Failure", "RS_Ambrel_Connect", "RS_Gorrick_Error", "RS_Ambrel_Disconnect",
     "ambrel", "", LegDialogKind::Quik, 0, "Quik", 0, 0, 0},
    {TerminalMetaTrader, "Meta Trader", TerminalFamily::Ostrix, TerminalOffer::Always,
     "RS_MT4_Connection_Failure", "RS_MT4_Connect", "RS_Ostrix_Error", "RS_MT4_Disconnect",
     nullptr, "", LegDialogKind::MetaTrader, 0, "MT", 1, 1, 1},
    {TerminalSaxoTrader, "SaxoTrader", TerminalFamily::Venlow, TerminalOffer::WithBridge,
     "RS_Saxo_Connection_Failure", "RS_Saxo_Connect", "RS_Venlow_Error", "RS_Saxo_Disconnect",
     "torvane", "", LegDialogKind::SimpleLeading, 0, "Saxo", 2, 5, 2},
    {TerminalQuoteSpeed, "QuoteSpeed", TerminalFamily::Dde, TerminalOffer::Never,
     "RS_QuoteSpeed_Connection_Error", "RS_QuoteSpeed_Connect", "RS_QuoteSpeed_DDE_Error", "RS_QuoteSpeed_Disconnect",
     nullptr, "", LegDialogKind::None, 0, "QuoteSpeed", 4, 8, -1},
    {TerminalIntegral, "Integral", TerminalFamily::Venlow, TerminalOffer::WithBridge,
     "RS_Integral_Connection_Failure", "RS_Integral_Connect", "RS_Venlow_Error", "RS_Integral_Disconnect",
     "pellwick", "", LegDialogKind::Integral, 0, "Integral", 3, 6, 3},
    {TerminalCqg, "CQG", TerminalFamily::Dde, TerminalOffer::Always,
     "RS_CQGTrader_Connection_Error", "RS_CQGTrader_Connect", "RS_CQGTrader_DDE_Error", "RS_CQGTrader_Disconnect",
     nullptr, "", LegDialogKind::SimpleLeading, 0, "CQG", 5, 7, 4},
    {TerminalRithmic, "Rithmic", TerminalFamily::Ostrix, TerminalOffer::WithBridge,
     "RS_Rithmic_Connection_Failure", "RS_Rithmic_Connect", "RS_Ostrix_Error", "RS_Rithmic_Disconnect",
     "brindlet/brindlet", "brindlet", LegDialogKind::Rithmic, 71, "Rithmic", 6, 2, 6},
    {TerminalDxFeed, "dxFeed", TerminalFamily::Ostrix, TerminalOffer::WithBridge,
     "RS_dxFeed_Connection_Failure", "RS_dxFeed_Connect", "RS_Ostrix_Error", "RS_dxFeed_Disconnect",
     "sorrelin/sorrelin", "sorrelin", LegDialogKind::SimpleLeading, 72, "dxFeed", 7, 3, 7},
    {TerminalLmax, "LMAX", TerminalFamily::Ostrix, TerminalOffer::WithBridge,
     "RS_LMAX_Connection_Failure", "RS_LMAX_Connect", "RS_Ostrix_Error", "RS_LMAX_Disconnect",
     "hobbard/hobbard", "hobbard", LegDialogKind::SimpleLeading, 73, "LMAX", 8, 4, 5},
}};
// clang-format on
static_assert(
    [] {
        for (std::size_t i = 0; i < TerminalKinds.size(); ++i)
            if (TerminalKinds[i].Code != i)
                return false;
        return true;
    }(),
    "the table's rows stand in the order of their codes");

// The row of a terminal code; null for a code that is no kind.
const TerminalKindInfo* TerminalKindOf(int code);

// Every kind's code in the order of one of the rows' ranks (those ranked -1 first).
constexpr std::array<TerminalCode, TerminalKindCount> TerminalCodesBy(int TerminalKindInfo::*rank) {
    std::array<TerminalCode, TerminalKindCount> codes{};
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = TerminalKinds[i].Code;
    for (std::size_t i = 1; i < codes.size(); ++i)
        for (std::size_t j = i;
             j > 0 && TerminalKinds[codes[j - 1]].*rank > TerminalKinds[codes[j]].*rank; --j)
            std::swap(codes[j - 1], codes[j]);
    return codes;
}

// The same without the kinds ranked -1.
std::vector<TerminalCode> TerminalKindsBy(int TerminalKindInfo::*rank);

} // namespace kalvoris
