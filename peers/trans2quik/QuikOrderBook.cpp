/*
 * Parses semicolon-separated KEY=VALUE transaction texts and executes NEW_ORDER and KILL_ORDER
 * against an in-memory order list. It also reads the behaviour switches that shape those answers
 * from a transactions.ini text. Execute checks TRANS_ID and ACTION, then hands off to NewOrder or
 * KillOrder; each validates its own fields before taking the mutex that guards the list, the next
 * order number and the revision counter. Every change to the list raises the revision, so a poller
 * comparing Revision values knows when the table must be sent again. Restore loads the orders kept
 * across a restart and lifts the numbering above them.
 */
#include "peers/trans2quik/QuikOrderBook.h"
#include "platform/text/Trim.h"

#include "peers/trans2quik/Trans2QuikEntryPoints.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kalvoris::quikpeer {

namespace {

// Casting to unsigned char keeps toupper defined for bytes above 127.
std::string upper(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// An absent key reads as an empty string, which parseInt and parseNumber both reject, so a missing
// numeric field ends as a syntax error.
std::string value(const std::map<std::string, std::string>& keys, const char* key) {
    const auto it = keys.find(key);
    return it == keys.end() ? std::string() : it->second;
}

// Accepts only a whole-string decimal integer: "12" passes, while "12x", " 12", "+12", "" and
// values beyond the int64 range fail.
bool parseInt(const std::string& text, std::int64_t& out) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

bool parseNumber(const std::string& text, double& out) {
    // Without this check strtod on "" would leave end at the start, which equals the string's end,
    // and "" would parse as 0.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // Rejects trailing text, and inf or nan, which strtod otherwise accepts.
    return end == text.c_str() + text.size() && std::isfinite(out);
}

// Fifteen significant digits make an order number such as 1000001 print whole; the default
// precision of six would give "1e+06".
std::string numberText(double v) {
    std::ostringstream s;
    s.precision(15);
    s << v;
    return s.str();
}

// Sets result rather than replyCode and leaves transId at 0; Execute returns these directly when
// the text or TRANS_ID is bad.
QuikTransactionAnswer syntaxError(const std::string& why) {
    QuikTransactionAnswer a;
    a.result = WrongSyntax;
    a.message = "wrong transaction: " + why;
    return a;
}

// Callers here pass 0 for transId; Execute overwrites it with the transaction's own TRANS_ID.
QuikTransactionAnswer refused(std::uint32_t transId, const std::string& why) {
    QuikTransactionAnswer a;
    a.replyCode = QuikReplyRefused;
    a.transId = transId;
    a.message = why;
    return a;
}

} // namespace

// Lines without '=' and unknown keys are skipped, and a later line for the same key wins. reject,
// freeze, holdrows and fillinrestart turn on only for exactly "1", while answer and confirmkill
// turn off only for exactly "0", so "answer=no" keeps answering.
QuikTransactionBehaviour QuikTransactionBehaviour::FromText(const std::string& text) {
    QuikTransactionBehaviour how;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = kalvoris::TrimmedText(line.substr(0, eq), kalvoris::WhiteSpace);
        const std::string v = kalvoris::TrimmedText(line.substr(eq + 1), kalvoris::WhiteSpace);
        if (key == "reject") {
            how.reject = v == "1";
        } else if (key == "answer") {
            how.answer = v != "0";
        } else if (key == "fill") {
            how.fill = v;
        } else if (key == "confirmkill") {
            how.confirmKill = v != "0";
        } else if (key == "freeze") {
            how.freeze = v == "1";
        } else if (key == "holdrows") {
            how.holdRows = v == "1";
        } else if (key == "fillinrestart") {
            how.fillInRestart = v == "1";
        } else if (key == "stopinsend") {
            how.stopInSend = v;
        } else if (key == "freezefrom") {
            std::int64_t from = 0;
            // A non-numeric or out-of-range value falls back to 0, which disables the threshold.
            how.freezeFrom = parseInt(v, from) && from > 0 && from <= UINT32_MAX
                                 ? static_cast<std::uint32_t>(from)
                                 : 0;
        } else if (key == "freezeafter") {
            std::int64_t after = 0;
            how.freezeAfter =
                parseInt(v, after) && after > 0 ? static_cast<std::uint64_t>(after) : 0;
        }
    }
    return how;
}

bool QuikTransactionBehaviour::Holds(const std::string& text, std::uint64_t arrival) const {
    // With freezeAfter 2, arrivals 1 and 2 pass and the third is held; arrival 0 never exceeds it,
    // so uncounted calls escape this rule.
    if (freeze || (freezeAfter > 0 && arrival > freezeAfter)) {
        return true;
    }
    if (freezeFrom == 0) {
        return false;
    }
    // Text that does not parse, or has no numeric TRANS_ID, is not held.
    std::map<std::string, std::string> keys;
    std::int64_t id = 0;
    return QuikOrderBook::ParseTransaction(text, keys) && parseInt(value(keys, "TRANS_ID"), id) &&
           id >= freezeFrom;
}

QuikTransactionBehaviour QuikTransactionBehaviour::FromFolder(const std::string& quikFolder) {
    std::ifstream in(quikFolder + "/transactions.ini");
    if (!in) {
        // A missing file gives the defaults: every transaction answered and fully filled.
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    return FromText(text.str());
}

bool QuikOrderBook::ParseTransaction(const std::string& text,
                                     std::map<std::string, std::string>& out) {
    // A trailing ';' or a blank piece is skipped. emplace keeps the first value of a repeated key,
    // so "ACTION=A; action=B" keeps A.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string piece =
            kalvoris::TrimmedText(text.substr(start, end - start), kalvoris::WhiteSpace);
        start = end + 1;
        if (piece.empty()) {
            continue;
        }
        const std::size_t eq = piece.find('=');
        if (eq == std::string::npos) {
            return false;
        }
        out.emplace(upper(kalvoris::TrimmedText(piece.substr(0, eq), kalvoris::WhiteSpace)),
                    kalvoris::TrimmedText(piece.substr(eq + 1), kalvoris::WhiteSpace));
    }
    return true;
}

QuikTransactionAnswer QuikOrderBook::Execute(const std::string& text,
                                             const QuikTransactionBehaviour& how) {
    std::map<std::string, std::string> keys;
    if (!ParseTransaction(text, keys)) {
        return syntaxError("a piece without '='");
    }
    std::int64_t transId = 0;
    // Range is checked before the cast so the id fits the answer's 32-bit field.
    if (!parseInt(value(keys, "TRANS_ID"), transId) || transId < 0 || transId > UINT32_MAX) {
        return syntaxError("TRANS_ID");
    }
    QuikTransactionAnswer answer;
    const std::string action = value(keys, "ACTION");
    if (action == "NEW_ORDER") {
        answer = NewOrder(keys, how);
    } else if (action == "KILL_ORDER") {
        answer = KillOrder(keys, how);
    } else {
        return syntaxError("ACTION");
    }
    // Stamped after dispatch, so syntax errors and refusals from NewOrder or KillOrder also carry
    // the transaction's id and the answer flag.
    answer.transId = static_cast<std::uint32_t>(transId);
    answer.answered = how.answer;
    return answer;
}

QuikTransactionAnswer QuikOrderBook::NewOrder(const std::map<std::string, std::string>& keys,
                                              const QuikTransactionBehaviour& how) {
    QuikOrder order;
    order.classCode = value(keys, "CLASSCODE");
    order.secCode = value(keys, "SECCODE");
    order.account = value(keys, "ACCOUNT");
    order.clientCode = value(keys, "CLIENT_CODE");
    order.buySell = value(keys, "OPERATION");
    if (order.classCode.empty() || order.secCode.empty()) {
        return syntaxError("CLASSCODE or SECCODE");
    }
    if (order.buySell != "B" && order.buySell != "S") {
        return syntaxError("OPERATION");
    }
    if (!parseNumber(value(keys, "PRICE"), order.price)) {
        return syntaxError("PRICE");
    }
    if (!parseInt(value(keys, "QUANTITY"), order.quantity) || order.quantity <= 0) {
        return syntaxError("QUANTITY");
    }
    // reject is checked only after the fields validate, so malformed text still gets a syntax
    // error.
    if (how.reject) {
        return refused(0, "order refused by the terminal");
    }
    std::lock_guard<std::mutex> guard(mutex_);
    // Numbering happens under the lock, so concurrent Executes get distinct numbers.
    order.number = nextNumber_++;
    if (how.fill == "none") {
        order.balance = order.quantity;
    } else if (how.fill == "partial") {
        // An odd quantity leaves the larger half working: quantity 5 fills 2 and leaves a balance
        // of 3.
        order.balance = order.quantity - order.quantity / 2;
    } else {
        order.balance = 0;
    }
    order.status = order.balance == 0 ? "FILLED" : "ACTIVE";
    orders_.push_back(order);
    ++revision_;
    QuikTransactionAnswer a;
    a.replyCode = QuikReplyExecuted;
    a.orderNumber = order.number;
    a.message = "order " + numberText(order.number) + " registered";
    return a;
}

QuikTransactionAnswer QuikOrderBook::KillOrder(const std::map<std::string, std::string>& keys,
                                               const QuikTransactionBehaviour& how) {
    double number = 0;
    if (!parseNumber(value(keys, "ORDER_KEY"), number)) {
        return syntaxError("ORDER_KEY");
    }
    if (how.reject) {
        return refused(0, "cancellation refused by the terminal");
    }
    std::lock_guard<std::mutex> guard(mutex_);
    for (QuikOrder& order : orders_) {
        // Both the number and SECCODE must match; a missing SECCODE compares as empty and finds no
        // order.
        if (order.number != number || order.secCode != value(keys, "SECCODE")) {
            continue;
        }
        if (order.status != "ACTIVE") {
            return refused(0, "order " + numberText(number) + " is not active");
        }
        // With confirmKill off the answer still reports the cancellation, but the order stays
        // ACTIVE and the revision does not move.
        if (how.confirmKill) {
            order.status = "KILLED";
            ++revision_;
        }
        QuikTransactionAnswer a;
        a.replyCode = QuikReplyExecuted;
        a.orderNumber = number;
        a.message = "order " + numberText(number) + " cancelled";
        return a;
    }
    return refused(0, "order " + numberText(number) + " not found");
}

std::vector<QuikOrder> QuikOrderBook::Orders() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // The caller gets a copy taken under the lock, so later changes do not reach it.
    return orders_;
}

void QuikOrderBook::Restore(std::vector<QuikOrder> orders) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const QuikOrder& order : orders) {
        // Restored numbers 1000001 and 1000005 make the next order 1000006; nextNumber_ never goes
        // down, and an empty list leaves it unchanged.
        nextNumber_ = std::max(nextNumber_, order.number + 1);
    }
    orders_ = std::move(orders);
    ++revision_;
}

bool QuikOrderBook::FillWorking() {
    std::lock_guard<std::mutex> guard(mutex_);
    bool filled = false;
    for (QuikOrder& order : orders_) {
        if (order.status == "ACTIVE" && order.balance > 0) {
            order.balance = 0;
            order.status = "FILLED";
            filled = true;
        }
    }
    // The revision moves only when something was filled, so a call with no working order does not
    // force a resend.
    if (filled) {
        ++revision_;
    }
    return filled;
}

std::uint64_t QuikOrderBook::Revision() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return revision_;
}

} // namespace kalvoris::quikpeer
