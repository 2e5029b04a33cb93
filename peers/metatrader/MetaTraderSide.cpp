/*
 * Plays a MetaTrader terminal behind the Ostrix library. Poll takes each queued command, copies
 * its id, system, symbol, type and five numeric fields into a Command, advances the queue and
 * hands the copy to Serve. Serve answers through SetReply, SetExtendedReply, SetPosition or file
 * maps. Each answer is shaped by "<folder>/metatrader.ini", which is read again for every command,
 * so a test can change the behaviour between commands. Orders move a per-symbol position, history
 * commands use real or sample histories when they exist and made-up bars otherwise, and
 * PublishQuotes sends quotes for subscribed symbols.
 */
#include "peers/metatrader/MetaTraderSide.h"
#include "platform/text/Trim.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace kalvoris::peers {

namespace {

// Halves round away from zero: 0.125 becomes 12.5 hundredths, then 13, so 0.13.
double hundredths(double v) {
    return std::round(v * 100.0) / 100.0;
}

} // namespace

// Each line is key=value with both sides trimmed of spaces, tabs and carriage returns. Lines
// without '=' and unknown keys are ignored. A later line replaces an earlier one for the same key,
// except silent and symbols, which add to lists.
MetaTraderBehaviour MetaTraderBehaviour::FromText(const std::string& text) {
    MetaTraderBehaviour how;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = kalvoris::TrimmedText(line.substr(0, eq), " \t\r");
        const std::string value = kalvoris::TrimmedText(line.substr(eq + 1), " \t\r");
        if (key == "fill") {
            how.fill = value;
        } else if (key == "answer") {
            // Any value but "0" turns order replies on.
            how.answer = value != "0";
        } else if (key == "error") {
            how.orderError = std::atoi(value.c_str());
        } else if (key == "notready") {
            how.notReadyReplies = std::atoi(value.c_str());
        } else if (key == "holdmaplock") {
            how.holdMapLock = value == "1";
        } else if (key == "shortmap") {
            how.shortMap = value == "1";
        } else if (key == "mapnumber") {
            how.reportedMap = std::atoi(value.c_str());
        } else if (key.rfind("fail.", 0) == 0) {
            // fail.<type>=<code> gives commands of that type only that error code; fail.106=3
            // makes market info requests fail with 3.
            how.failures[std::atoi(key.c_str() + 5)] = std::atoi(value.c_str());
        } else if (key == "silent") {
            how.silent.push_back(std::atoi(value.c_str()));
        } else if (key == "symbols") {
            std::istringstream names(value);
            std::string name;
            while (std::getline(names, name, ','))
                how.symbols.push_back(name);
        } else if (key.rfind("currency.", 0) == 0) {
            how.currencies[key.substr(9)] = value;
        } else if (key.rfind("market.", 0) == 0) {
            // The key kept is "<symbol>.<mode>", the form MarketInfo looks up; market.EURUSD.9=1.5
            // overrides EURUSD's bid.
            how.marketInfo[key.substr(7)] = std::atof(value.c_str());
        } else if (key == "freeze") {
            how.freeze = value == "1";
        } else if (key == "replyvalue") {
            // replyvalue and position, when given, replace the filled volume in order replies and
            // in every reported position.
            how.replyValue = std::strtod(value.c_str(), nullptr);
        } else if (key == "position") {
            how.positionValue = std::strtod(value.c_str(), nullptr);
        } else if (key == "records") {
            how.positionRecords = value != "0";
        }
    }
    return how;
}

MetaTraderBehaviour MetaTraderBehaviour::FromFolder(const std::string& folder) {
    std::ifstream in(folder + "/metatrader.ini");
    if (!in) {
        // Without the file the default behaviour applies.
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    return FromText(text.str());
}

MetaTraderSide::MetaTraderSide(exchange::OstrixLibrary& ostrix, int terminal, std::string folder)
    : ostrix_(ostrix), terminal_(terminal), folder_(std::move(folder)) {
    // Name, bid, ask and digits of each built-in symbol.
    symbols = {{"EURUSD", 1.2345, 1.2347, 5},
               {"GBPUSD", 1.5012, 1.5015, 5},
               {"USDJPY", 110.12, 110.15, 3},
               {"XAUUSD", 1890.5, 1891.0, 2}};
}

bool MetaTraderSide::Start() {
    return ostrix_.AddActiveTerminal(terminal_) == 1;
}

void MetaTraderSide::Stop() {
    ostrix_.RemoveActiveTerminal(terminal_);
}

const MetaTraderSymbol* MetaTraderSide::Find(const std::string& name) const {
    for (const MetaTraderSymbol& s : symbols) {
        if (s.name == name) {
            return &s;
        }
    }
    // A listed symbol without quotes of its own.
    const std::vector<std::string> listed = SymbolNames(MetaTraderBehaviour::FromFolder(folder_));
    // The behaviour file is read on every such lookup, so a symbols= line counts as soon as it is
    // written.
    if (std::find(listed.begin(), listed.end(), name) != listed.end()) {
        // There is one object per thread and each call for a listed name overwrites it, so the
        // pointer is only meaningful until the next such Find on the same thread.
        static thread_local MetaTraderSymbol extra;
        extra = {name, 1.0, 1.0001, 5};
        return &extra;
    }
    return nullptr;
}

std::vector<std::string> MetaTraderSide::SymbolNames(const MetaTraderBehaviour& how) const {
    // A symbols= line replaces the built-in names entirely for the count and index commands and
    // for Find.
    if (!how.symbols.empty()) {
        return how.symbols;
    }
    std::vector<std::string> names;
    for (const MetaTraderSymbol& s : symbols) {
        names.push_back(s.name);
    }
    return names;
}

double MetaTraderSide::MarketInfo(const MetaTraderSymbol& s, int mode,
                                  const MetaTraderBehaviour& how) const {
    const auto set = how.marketInfo.find(s.name + "." + std::to_string(mode));
    if (set != how.marketInfo.end()) {
        return set->second;
    }
    // One point is 10^-digits: 0.00001 for EURUSD's 5 digits and 0.01 for XAUUSD's 2.
    const double point = std::pow(10.0, -s.digits);
    switch (mode) {
    case 9:
        return s.bid;
    case 10:
        return s.ask;
    case 11:
    case 17: // tick size
        return point;
    case 12:
        return s.digits;
    case 15: // lot size
        return 100000;
    case 16: // tick value
        return 1;
    case 23: // minimum lot
    case 24: // lot step
        return 0.01;
    default: // 27: profit calculation mode 0 (Forex)
        return 0;
    }
}

bool MetaTraderSide::ServeHistory(const Command& c, const MetaTraderBehaviour& how) {
    // Returns false for other types or for a symbol without history, so Serve falls through to its
    // made-up answers.
    if (c.type < 200 || c.type > 203) {
        return false;
    }
    std::map<std::string, MetaTraderHistory> histories = LoadHistories(folder_);
    auto found = histories.find(c.symbol);
    // A symbol without a file gets a generated history when sampleHistories is set, but only if it
    // is built in. The history is centred on the symbol's bid and seeded by its place in the list,
    // so each symbol's own swing differs.
    if (found == histories.end() && sampleHistories) {
        for (size_t i = 0; i < symbols.size(); ++i) {
            if (symbols[i].name == c.symbol) {
                found = histories
                            .emplace(c.symbol,
                                     MetaTraderHistory::Sample(symbols[i].bid, static_cast<int>(i)))
                            .first;
            }
        }
    }
    if (found == histories.end()) {
        return false;
    }
    const MetaTraderHistory& history = found->second;
    // History commands reuse the order fields as Poll fills them: p[0] volume, p[1] price, p[2]
    // slippage, p[3] take profit, p[4] stop loss.
    const auto number = [&](int i) { return static_cast<int>(c.p[i]); };
    switch (c.type) {
    case 200:
        ostrix_.SetReply(c.system, c.id, terminal_, 0, history.Count());
        return true;
    case 201: { // shift, -, -, time frame, what
        const MetaTraderBar* bar = history.AtShift(number(0));
        if (bar == nullptr) {
            // A shift outside the history gets code 2 with value 0.
            ostrix_.SetReply(c.system, c.id, terminal_, 2, 0);
            return true;
        }
        // p[4] picks the value: 0 the date, 1 the time, anything else the close.
        ostrix_.SetReply(c.system, c.id, terminal_, 0,
                         number(4) == 0   ? bar->date
                         : number(4) == 1 ? bar->time
                                          : bar->close);
        return true;
    }
    case 202: { // date, time, time frame, 7
        const int shift = history.ShiftAt(number(0), number(1));
        // A time before every bar gets code 2 with the value -1.
        ostrix_.SetReply(c.system, c.id, terminal_, shift < 0 ? 2 : 0, shift);
        return true;
    }
    default: { // 203: end date, end time, count, time frame, kind
        const int kind = number(4);
        FileMapValues(c, how, history.Serie(number(0), number(1), number(2), kind),
                      kind == 0 || kind == 1 || kind == 6);
        return true;
    }
    }
}

int MetaTraderSide::Poll() {
    int served = 0;
    // Cleared on each poll and set again only if the behaviour still freezes while a command is
    // waiting.
    frozen_ = false;
    for (int id = ostrix_.GetCommand(terminal_); id >= 0; id = ostrix_.GetCommand(terminal_)) {
        // Read once the command is in sight, so a behaviour written before the command was sent
        // always applies to it; a freeze leaves it queued.
        const MetaTraderBehaviour how = MetaTraderBehaviour::FromFolder(folder_);
        if (how.freeze) {
            frozen_ = true;
            // Leaving before NextCommand keeps the command at the head of the queue for a later
            // poll.
            break;
        }
        Command c{};
        c.id = id;
        c.system = ostrix_.GetCommandSystemID(terminal_);
        char symbol[17] = {};
        ostrix_.GetCommandSymbol(terminal_, symbol);
        c.symbol = symbol;
        c.type = ostrix_.GetCommandType(terminal_);
        c.p[0] = ostrix_.GetCommandVolume(terminal_);
        c.p[1] = ostrix_.GetCommandPrice(terminal_);
        c.p[2] = ostrix_.GetCommandSlippage(terminal_);
        c.p[3] = ostrix_.GetCommandTakeProfit(terminal_);
        c.p[4] = ostrix_.GetCommandStopLoss(terminal_);
        // Every field is read before the queue advances; Serve works only from the copy.
        ostrix_.NextCommand(terminal_);
        Serve(c, how);
        ++served;
    }
    return served;
}

void MetaTraderSide::WaitForCommand(int turnMs) {
    // A frozen command is still queued, so the whole turn is slept instead of waiting on the
    // library.
    if (frozen_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(turnMs));
        return;
    }
    // When WaitCommand is null or fails, a 1 ms sleep keeps a polling loop from spinning.
    if (ostrix_.WaitCommand == nullptr || ostrix_.WaitCommand(terminal_, turnMs) < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void MetaTraderSide::PublishQuotes() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    // Quotes carry the current UTC time; tm months count from 0 and years from 1900, hence the +1
    // and the +1900.
    gmtime_r(&now, &t);
    for (const std::string& name : subscribed_) {
        const MetaTraderSymbol* s = Find(name);
        if (s == nullptr) {
            // A subscribed name that Find does not know gets a no-data quote with zero prices.
            ostrix_.SetData(terminal_, name.c_str(), t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                            t.tm_hour, t.tm_min, t.tm_sec, 0, 0, exchange::QUOTE_STATUS_NO_DATA);
            continue;
        }
        ostrix_.SetData(terminal_, name.c_str(), t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                        t.tm_hour, t.tm_min, t.tm_sec, s->ask, s->bid, exchange::QUOTE_STATUS_LIVE);
    }
}

bool MetaTraderSide::NotReady(const MetaTraderBehaviour& how) {
    // The counter is never reset here, so notready=2 gives code 1 to the first two made-up
    // 200/201/202 answers of this side's life and to none after them.
    if (notReadyGiven_ < how.notReadyReplies) {
        ++notReadyGiven_;
        return true;
    }
    return false;
}

double MetaTraderSide::BarValue(int kind, int index) const {
    switch (kind) {
    case 0:
        // Indices 0 to 27 map to 20240101 through 20240128.
        return 20240101 + index % 28; // date codes
    case 1:
        // 10:00:00 plus index % 60 minutes, up to 10:59:00.
        return 100000 + (index % 60) * 100; // time codes
    case 6:
        return 1000 + index; // volumes
    default:
        // Kind 5 at index 3 gives 1.1 + 0.003 + 0.0003 = 1.1033.
        return 1.1 + index * 0.001 + (kind - 2) * 0.0001; // open, high, low, close
    }
}

void MetaTraderSide::Serve(const Command& c, const MetaTraderBehaviour& how) {
    const int type = c.type;
    // A silent type is dropped with no reply at all.
    if (std::find(how.silent.begin(), how.silent.end(), type) != how.silent.end()) {
        return;
    }
    // Order types are nonzero multiples of 1000 up to ±4000; -2000 becomes operation -2 in Order.
    if (type != 0 && type % 1000 == 0 && std::abs(type) <= 4000) {
        Order(c, how);
        return;
    }
    if (const auto failure = how.failures.find(type); failure != how.failures.end()) {
        // Commands 105 and 107 answer with extended replies, so their failures use extended
        // replies too.
        if (type == 105 || type == 107) {
            ostrix_.SetExtendedReply(c.system, c.id, terminal_, failure->second, 0, "");
        } else {
            ostrix_.SetReply(c.system, c.id, terminal_, failure->second, 0);
        }
        return;
    }
    if (ServeHistory(c, how)) {
        return;
    }
    switch (type) {
    case exchange::MT_COMMAND_ADD_SYMBOL:
    case 103:
        // A repeated subscription keeps a single entry, and quotes go out at once.
        if (std::find(subscribed_.begin(), subscribed_.end(), c.symbol) == subscribed_.end()) {
            subscribed_.push_back(c.symbol);
        }
        PublishQuotes();
        lastSystem_ = c.system;
        // A system that connects again hears what is held, as the terminal's expert reports it.
        if (const auto held = positions.find(c.symbol); held != positions.end()) {
            ostrix_.SetPosition(c.system, terminal_, c.symbol.c_str(), held->second);
        }
        return;
    case exchange::MT_COMMAND_REMOVE_SYMBOL:
        subscribed_.erase(std::remove(subscribed_.begin(), subscribed_.end(), c.symbol),
                          subscribed_.end());
        return;
    case 104:
        ostrix_.SetReply(c.system, c.id, terminal_, 0,
                         static_cast<double>(SymbolNames(how).size()));
        return;
    case 105: {
        const int index = static_cast<int>(c.p[0]);
        const std::vector<std::string> names = SymbolNames(how);
        // An index outside the names gets code 1 and an empty text.
        if (index < 0 || index >= static_cast<int>(names.size())) {
            ostrix_.SetExtendedReply(c.system, c.id, terminal_, 1, 0, "");
            return;
        }
        ostrix_.SetExtendedReply(c.system, c.id, terminal_, 0, 0, names[index].c_str());
        return;
    }
    case 106: {
        const MetaTraderSymbol* s = Find(c.symbol);
        const int mode = static_cast<int>(c.p[0]);
        const double value = s != nullptr ? MarketInfo(*s, mode, how) : 0;
        ostrix_.SetReply(c.system, c.id, terminal_, s == nullptr ? 1 : 0, value);
        return;
    }
    case 107: {
        const MetaTraderSymbol* s = Find(c.symbol);
        if (s == nullptr) {
            ostrix_.SetExtendedReply(c.system, c.id, terminal_, 1, 0, "");
            return;
        }
        // Mode 1 asks for the currency, USD unless currency.<symbol> names another; any other mode
        // gets the name. The digits travel in the numeric slot.
        if (static_cast<int>(c.p[0]) == 1) {
            const auto currency = how.currencies.find(s->name);
            ostrix_.SetExtendedReply(c.system, c.id, terminal_, 0, s->digits,
                                     currency == how.currencies.end() ? "USD"
                                                                      : currency->second.c_str());
            return;
        }
        ostrix_.SetExtendedReply(c.system, c.id, terminal_, 0, s->digits, s->name.c_str());
        return;
    }
    case 200:
        if (NotReady(how)) {
            ostrix_.SetReply(c.system, c.id, terminal_, 1, 0);
            return;
        }
        ostrix_.SetReply(c.system, c.id, terminal_, 0, BarCount);
        return;
    case 201:
    case 202:
        if (NotReady(how)) {
            ostrix_.SetReply(c.system, c.id, terminal_, 1, 0);
            return;
        }
        ostrix_.SetReply(c.system, c.id, terminal_, 0,
                         type == 201 ? BarValue(5, static_cast<int>(c.p[2])) : c.p[2]);
        return;
    case 203:
        FileMapSerie(c, how);
        return;
    case 204:
        // Code 0 only when the library returns 1 for closing map p[0].
        ostrix_.SetReply(c.system, c.id, terminal_,
                         ostrix_.CloseFileMap(terminal_, static_cast<int>(c.p[0])) == 1 ? 0 : 1, 0);
        return;
    // Other types get no reply.
    default:
        return;
    }
}

void MetaTraderSide::Order(const Command& c, const MetaTraderBehaviour& how) {
    // A positive operation adds the filled volume to the position and a negative one subtracts it.
    const int operation = c.type / 1000;
    const double volume = c.p[0];
    if (onOrder) {
        onOrder(c.id, c.symbol, operation, volume);
    }
    double filled = 0;
    // fill=full fills the whole volume, fill=partial fills half rounded to hundredths (0.25 gives
    // 0.13), and any other value fills nothing.
    if (how.fill == "full") {
        filled = volume;
    } else if (how.fill == "partial") {
        filled = hundredths(volume / 2);
    }
    lastSystem_ = c.system;
    // An unfilled order leaves positions untouched and does not even add a zero entry.
    if (filled != 0) {
        double& position = positions[c.symbol];
        // Rounding keeps a sum such as 0.1 + 0.2 at 0.3 instead of 0.30000000000000004.
        position = hundredths(position + (operation > 0 ? filled : -filled));
        if (how.positionRecords) {
            ostrix_.SetPosition(c.system, terminal_, c.symbol.c_str(),
                                how.positionValue.value_or(position));
        }
    }
    // With answer=0 the order gets no reply; otherwise the reply carries the error code and
    // replyvalue or the filled volume.
    if (how.answer) {
        ostrix_.SetReply(c.system, c.id, terminal_, how.orderError,
                         how.replyValue.value_or(filled));
    }
}

void MetaTraderSide::ReportPositions() {
    // Nothing is sent until a subscription or an order has recorded a system.
    if (lastSystem_ < 0) {
        return;
    }
    const MetaTraderBehaviour how = MetaTraderBehaviour::FromFolder(folder_);
    for (const auto& [symbol, position] : positions) {
        ostrix_.SetPosition(lastSystem_, terminal_, symbol.c_str(),
                            how.positionValue.value_or(position));
    }
}

void MetaTraderSide::FileMapValues(const Command& c, const MetaTraderBehaviour& how,
                                   const std::vector<double>& values, bool ints) {
    const int count = static_cast<int>(values.size());
    int index = -1;
    // Empty values or a failed map get code 0 with -1 as the map number. The map takes 4 bytes per
    // integer and 8 per double, so 10 closes need 80 bytes.
    if (count <= 0 || ostrix_.CreateFileMap(terminal_, count * (ints ? 4 : 8), &index) != 1) {
        ostrix_.SetReply(c.system, c.id, terminal_, 0, -1);
        return;
    }
    // Waits up to 60 s for the lock; if the lock is not taken, nothing is written but the map
    // number is still sent.
    if (ostrix_.FileMapLock(terminal_, index, 60000) == 1) {
        for (int i = 0; i < count; ++i) {
            if (ints) {
                ostrix_.SetFileMapIntValue(terminal_, index, static_cast<int>(values[i]), i);
            } else {
                ostrix_.SetFileMapDoubleValue(terminal_, index, values[i], i);
            }
        }
        // holdmaplock=1 leaves the map locked after writing.
        if (!how.holdMapLock) {
            ostrix_.FileMapUnlock(terminal_, index);
        }
    }
    ostrix_.SetReply(c.system, c.id, terminal_, 0, index);
}

void MetaTraderSide::FileMapSerie(const Command& c, const MetaTraderBehaviour& how) {
    // These are made-up values for a symbol with no history; p[2] is the count and p[4] the kind,
    // as in ServeHistory.
    const int count = static_cast<int>(c.p[2]);
    const int kind = static_cast<int>(c.p[4]);
    const bool ints = kind == 0 || kind == 1 || kind == 6;
    const int elementSize = ints ? 4 : 8;
    // shortmap=1 stores only half the values: for 10 closes asked, 5 are written into a 40-byte
    // map while the reply still names the map.
    const int stored = how.shortMap ? count / 2 : count;
    // A mapnumber of 0 or more is sent back as the map number without any map being made.
    if (how.reportedMap >= 0) {
        ostrix_.SetReply(c.system, c.id, terminal_, 0, how.reportedMap);
        return;
    }
    int index = -1;
    if (count <= 0 ||
        ostrix_.CreateFileMap(terminal_, std::max(stored, 1) * elementSize, &index) != 1) {
        ostrix_.SetReply(c.system, c.id, terminal_, 0, -1);
        return;
    }
    if (ostrix_.FileMapLock(terminal_, index, 60000) == 1) {
        for (int i = 0; i < stored; ++i) {
            if (ints) {
                ostrix_.SetFileMapIntValue(terminal_, index, static_cast<int>(BarValue(kind, i)),
                                           i);
            } else {
                ostrix_.SetFileMapDoubleValue(terminal_, index, BarValue(kind, i), i);
            }
        }
        if (!how.holdMapLock) {
            ostrix_.FileMapUnlock(terminal_, index);
        }
    }
    ostrix_.SetReply(c.system, c.id, terminal_, 0, index);
}

} // namespace kalvoris::peers
