#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kalvoris::quikpeer {

// One order of the simulated terminal, as its Orders table lists it.
struct QuikOrder {
    double number = 0;
    std::uint32_t transId = 0;
    std::string classCode;
    std::string secCode;
    std::string account;
    std::string clientCode;
    std::string buySell; // "B" or "S"
    double price = 0;
    std::int64_t quantity = 0;
    std::int64_t balance = 0; // the unfilled part
    std::string status;       // "ACTIVE", "KILLED" or "FILLED"
};

// How the terminal treats the next transactions; read from "transactions.ini" in the QUIK folder
// before each one, so a test can change it between trades.
struct QuikTransactionBehaviour {
    bool reject = false;       // answer every transaction with a refusal
    bool answer = true;        // false: take the transaction and never answer it
    std::string fill = "full"; // "full", "partial" (half, rounded down) or "none"
    bool confirmKill = true;   // false: a cancelled order stays ACTIVE although accepted
    bool freeze = false;       // hold each arriving transaction, unexecuted, until cleared
    // "freezefrom": hold, as freeze does, each transaction whose TRANS_ID is at least this
    // (0: none), so a test can let the first orders of a dispatch through and hold the next.
    std::uint32_t freezeFrom = 0;
    // "freezeafter": hold, as freeze does, each transaction that arrives after this many have
    // arrived at the terminal (0: none), whatever its number: orders of several legs sent at once
    // may arrive in either order.
    std::uint64_t freezeAfter = 0;
    // "holdrows": the order-list changes the transactions make are not reported (the Orders
    // table does not show them) until it is cleared, as a terminal whose table export lags.
    bool holdRows = false;
    // "fillinrestart": at each restart of the DDE export the working orders are filled between
    // the export of the positions and that of the Orders table, and the position rows the fills
    // change are poked only after the Orders table, as a terminal whose balances lag.
    bool fillInRestart = false;
    // "stopinsend": the transaction library stops the process that sends a transaction (with
    // SIGSTOP, so a test can kill it there): "before" once it has the text and before the terminal
    // gets it, "after" once the terminal's answer is in and before the call returns.
    std::string stopInSend;

    // Whether the transaction, the arrival-th the terminal received (counted from 1; 0: not
    // counted), is to be held.
    bool Holds(const std::string& text, std::uint64_t arrival = 0) const;

    static QuikTransactionBehaviour FromText(const std::string& text);
    static QuikTransactionBehaviour FromFolder(const std::string& quikFolder);
};

// The terminal's answer to one transaction.
struct QuikTransactionAnswer {
    bool answered = true;
    std::int32_t result = 0; // 0: executed by the library
    std::int32_t replyCode = 0;
    std::uint32_t transId = 0;
    double orderNumber = 0;
    std::string message;
};

// Reply codes of the simulated terminal.
enum QuikReplyCode : std::int32_t {
    QuikReplyExecuted = 3,
    QuikReplyRefused = 2,
};

// Executes NEW_ORDER and KILL_ORDER transaction texts against the terminal's order list.
// Thread-safe.
class QuikOrderBook {
public:
    QuikTransactionAnswer Execute(const std::string& text, const QuikTransactionBehaviour& how);

    std::vector<QuikOrder> Orders() const;
    // Takes the orders a terminal kept across its restart; new orders are numbered after them.
    void Restore(std::vector<QuikOrder> orders);
    // Fills every working order to its end; false when none was working.
    bool FillWorking();
    // Counts changes of the order list, so a poller sees whether the table must be sent again.
    std::uint64_t Revision() const;

    // Splits "KEY=VALUE; KEY=VALUE;" into trimmed keys (upper case) and values; false on a piece
    // without '='.
    static bool ParseTransaction(const std::string& text, std::map<std::string, std::string>& out);

private:
    QuikTransactionAnswer NewOrder(const std::map<std::string, std::string>& keys,
                                   const QuikTransactionBehaviour& how);
    QuikTransactionAnswer KillOrder(const std::map<std::string, std::string>& keys,
                                    const QuikTransactionBehaviour& how);

    mutable std::mutex mutex_;
    std::vector<QuikOrder> orders_;
    double nextNumber_ = 1000001;
    std::uint64_t revision_ = 0;
};

} // namespace kalvoris::quikpeer
