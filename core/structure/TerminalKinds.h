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
inline constexpr std::array<TerminalKindInfo, TerminalKindCount> TerminalKinds = {{
    {
        .Code = TerminalQuik,
        .Name = "Quik",
        .Family = TerminalFamily::Quik,
        .Offer = TerminalOffer::Always,
        .FailureKey = "RS_Ambrel_Connection_Failure",
        .ConnectedKey = "RS_Ambrel_Connect",
        .LibraryErrorKey = "RS_Gorrick_Error",
        .DisconnectedKey = "RS_Ambrel_Disconnect",
        .BridgeFile = "ambrel",
        .BridgeFolder = "",
        .Dialog = LegDialogKind::Quik,
        .LegAccount = 0,
        .ActionStem = "Quik",
        .DisconnectRank = 0,
        .MenuRank = 0,
        .ChoiceRank = 0,
    },
    {
        .Code = TerminalMetaTrader,
        .Name = "Meta Trader",
        .Family = TerminalFamily::Ostrix,
        .Offer = TerminalOffer::Always,
        .FailureKey = "RS_MT4_Connection_Failure",
        .ConnectedKey = "RS_MT4_Connect",
        .LibraryErrorKey = "RS_Ostrix_Error",
        .DisconnectedKey = "RS_MT4_Disconnect",
        .BridgeFile = nullptr,
        .BridgeFolder = "",
        .Dialog = LegDialogKind::MetaTrader,
        .LegAccount = 0,
        .ActionStem = "MT",
        .DisconnectRank = 1,
        .MenuRank = 1,
        .ChoiceRank = 1,
    },
    {
        .Code = TerminalSaxoTrader,
        .Name = "SaxoTrader",
        .Family = TerminalFamily::Venlow,
        .Offer = TerminalOffer::WithBridge,
        .FailureKey = "RS_Saxo_Connection_Failure",
        .ConnectedKey = "RS_Saxo_Connect",
        .LibraryErrorKey = "RS_Venlow_Error",
        .DisconnectedKey = "RS_Saxo_Disconnect",
        .BridgeFile = "torvane",
        .BridgeFolder = "",
        .Dialog = LegDialogKind::SimpleLeading,
        .LegAccount = 0,
        .ActionStem = "Saxo",
        .DisconnectRank = 2,
        .MenuRank = 5,
        .ChoiceRank = 2,
    },
    {
        .Code = TerminalQuoteSpeed,
        .Name = "QuoteSpeed",
        .Family = TerminalFamily::Dde,
        .Offer = TerminalOffer::Never,
        .FailureKey = "RS_QuoteSpeed_Connection_Error",
        .ConnectedKey = "RS_QuoteSpeed_Connect",
        .LibraryErrorKey = "RS_QuoteSpeed_DDE_Error",
        .DisconnectedKey = "RS_QuoteSpeed_Disconnect",
        .BridgeFile = nullptr,
        .BridgeFolder = "",
        .Dialog = LegDialogKind::None,
        .LegAccount = 0,
        .ActionStem = "QuoteSpeed",
        .DisconnectRank = 4,
        .MenuRank = 8,
        .ChoiceRank = -1,
    },
    {
        .Code = TerminalIntegral,
        .Name = "Integral",
        .Family = TerminalFamily::Venlow,
        .Offer = TerminalOffer::WithBridge,
        .FailureKey = "RS_Integral_Connection_Failure",
        .ConnectedKey = "RS_Integral_Connect",
        .LibraryErrorKey = "RS_Venlow_Error",
        .DisconnectedKey = "RS_Integral_Disconnect",
        .BridgeFile = "pellwick",
        .BridgeFolder = "",
        .Dialog = LegDialogKind::Integral,
        .LegAccount = 0,
        .ActionStem = "Integral",
        .DisconnectRank = 3,
        .MenuRank = 6,
        .ChoiceRank = 3,
    },
    {
        .Code = TerminalCqg,
        .Name = "CQG",
        .Family = TerminalFamily::Dde,
        .Offer = TerminalOffer::Always,
        .FailureKey = "RS_CQGTrader_Connection_Error",
        .ConnectedKey = "RS_CQGTrader_Connect",
        .LibraryErrorKey = "RS_CQGTrader_DDE_Error",
        .DisconnectedKey = "RS_CQGTrader_Disconnect",
        .BridgeFile = nullptr,
        .BridgeFolder = "",
        .Dialog = LegDialogKind::SimpleLeading,
        .LegAccount = 0,
        .ActionStem = "CQG",
        .DisconnectRank = 5,
        .MenuRank = 7,
        .ChoiceRank = 4,
    },
    {
        .Code = TerminalRithmic,
        .Name = "Rithmic",
        .Family = TerminalFamily::Ostrix,
        .Offer = TerminalOffer::WithBridge,
        .FailureKey = "RS_Rithmic_Connection_Failure",
        .ConnectedKey = "RS_Rithmic_Connect",
        .LibraryErrorKey = "RS_Ostrix_Error",
        .DisconnectedKey = "RS_Rithmic_Disconnect",
        .BridgeFile = "brindlet/brindlet",
        .BridgeFolder = "brindlet",
        .Dialog = LegDialogKind::Rithmic,
        .LegAccount = 71,
        .ActionStem = "Rithmic",
        .DisconnectRank = 6,
        .MenuRank = 2,
        .ChoiceRank = 6,
    },
    {
        .Code = TerminalDxFeed,
        .Name = "dxFeed",
        .Family = TerminalFamily::Ostrix,
        .Offer = TerminalOffer::WithBridge,
        .FailureKey = "RS_dxFeed_Connection_Failure",
        .ConnectedKey = "RS_dxFeed_Connect",
        .LibraryErrorKey = "RS_Ostrix_Error",
        .DisconnectedKey = "RS_dxFeed_Disconnect",
        .BridgeFile = "sorrelin/sorrelin",
        .BridgeFolder = "sorrelin",
        .Dialog = LegDialogKind::SimpleLeading,
        .LegAccount = 72,
        .ActionStem = "dxFeed",
        .DisconnectRank = 7,
        .MenuRank = 3,
        .ChoiceRank = 7,
    },
    {
        .Code = TerminalLmax,
        .Name = "LMAX",
        .Family = TerminalFamily::Ostrix,
        .Offer = TerminalOffer::WithBridge,
        .FailureKey = "RS_LMAX_Connection_Failure",
        .ConnectedKey = "RS_LMAX_Connect",
        .LibraryErrorKey = "RS_Ostrix_Error",
        .DisconnectedKey = "RS_LMAX_Disconnect",
        .BridgeFile = "hobbard/hobbard",
        .BridgeFolder = "hobbard",
        .Dialog = LegDialogKind::SimpleLeading,
        .LegAccount = 73,
        .ActionStem = "LMAX",
        .DisconnectRank = 8,
        .MenuRank = 4,
        .ChoiceRank = 5,
    },
}};
static_assert(
    [] {
        for (std::size_t i = 0; i < TerminalKinds.size(); ++i)
            if (TerminalKinds[i].Code != i)
                return false;
        return true;
    }(),
    "the table's rows stand in the order of their codes");

// The row of a kind.
inline const TerminalKindInfo& InfoOf(TerminalCode code) {
    return TerminalKinds[code];
}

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
