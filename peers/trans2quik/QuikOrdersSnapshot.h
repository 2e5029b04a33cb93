#pragma once

#include "peers/trans2quik/QuikOrderBook.h"

#include <string>
#include <vector>

namespace kalvoris::quikpeer {

// The terminal's order list as a text file in its folder ("orders.txt", replaced atomically):
// one line per order, tab-separated ORDERNUM, SECCODE, BUYSELL, QTY, BALANCE, STATUS. The
// terminal's DDE export of the Orders table carries the same columns.
class QuikOrdersSnapshot {
public:
    static std::string PathIn(const std::string& quikFolder);
    static bool Write(const std::string& quikFolder, const std::vector<QuikOrder>& orders);
    // False when the file is missing or a line is malformed (then `orders` is untouched).
    static bool Read(const std::string& quikFolder, std::vector<QuikOrder>& orders);
};

} // namespace kalvoris::quikpeer
