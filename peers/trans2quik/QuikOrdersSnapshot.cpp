/*
 * Saves and loads a list of QuikOrder records as a tab-separated text file in a QUIK folder. Write
 * fills a temporary file and renames it over the target, so a reader sees either the old list or
 * the new one in full. Read parses the whole file into a local vector and replaces the caller's
 * list only when every line parses.
 */
#include "peers/trans2quik/QuikOrdersSnapshot.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kalvoris::quikpeer {

std::string QuikOrdersSnapshot::PathIn(const std::string& quikFolder) {
    return quikFolder + "/orders.txt";
}

bool QuikOrdersSnapshot::Write(const std::string& quikFolder,
                               const std::vector<QuikOrder>& orders) {
    const std::string path = PathIn(quikFolder);
    // The process id in the temporary's name keeps two processes that write to the same folder
    // from sharing one temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        char number[64];
        for (const QuikOrder& o : orders) {
            // "%.0f" prints the order number with no exponent and no fraction, for example
            // 12345678 rather than the stream's default 1.23457e+07.
            std::snprintf(number, sizeof number, "%.0f", o.number);
            out << number << '\t' << o.secCode << '\t' << o.buySell << '\t' << o.quantity << '\t'
                << o.balance << '\t' << o.status << '\n';
        }
        // When the write fails, the target file stays as it was and the temporary is removed.
        if (!out.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool QuikOrdersSnapshot::Read(const std::string& quikFolder, std::vector<QuikOrder>& orders) {
    std::ifstream in(PathIn(quikFolder));
    if (!in) {
        return false;
    }
    std::vector<QuikOrder> read;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        QuikOrder o;
        // Extraction splits on any whitespace, tabs included. One short or unparsable line fails
        // the whole read.
        if (!(fields >> o.number >> o.secCode >> o.buySell >> o.quantity >> o.balance >>
              o.status)) {
            return false;
        }
        read.push_back(o);
    }
    // This is reached only when all lines parsed. An empty file gives an empty list and true.
    orders = std::move(read);
    return true;
}

} // namespace kalvoris::quikpeer
