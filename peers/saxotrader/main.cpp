// The simulated SaxoTrader: saxotrader <folder>
// Keeps its ticket windows as "<folder>/saxo.ini" lists them, one per line:
//   <symbol>|<kind text>|<sell price text>|<buy price text>
// A ticket window is titled "<symbol> - <kind text>"; its sell and buy panels show the prices
// and each has a child labelled "Sell" or "Buy". A price text "-" leaves that panel out. A
// window whose line changed only in its prices keeps its handles. Prints "ready" once its first
// windows are up and "changed" after each later change of the list; ends on SIGTERM or SIGINT.
#include "platform/ipc/Desktop.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

using kalvoris::ipc::Desktop;
using kalvoris::ipc::WindowHandle;

namespace {

std::atomic<bool> stopping{false};
void onSignal(int) {
    stopping = true;
}

struct Ticket {
    std::string title;
    std::string sell;
    std::string buy;
    WindowHandle window = 0;
    WindowHandle sellPanel = 0;
    WindowHandle buyPanel = 0;
    std::vector<WindowHandle> all;
};

std::map<std::string, Ticket> ReadTickets(const std::string& text) {
    std::map<std::string, Ticket> tickets;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, '|')) {
            f.push_back(part);
        }
        if (f.size() < 4) {
            continue;
        }
        Ticket t;
        t.title = f[0] + " - " + f[1];
        t.sell = f[2];
        t.buy = f[3];
        tickets[f[0]] = t;
    }
    return tickets;
}

void Open(Ticket& t) {
    t.window = Desktop::CreateWindow(0, t.title);
    t.all = {t.window};
    WindowHandle frame = Desktop::CreateWindow(t.window, "");
    t.all.push_back(frame);
    if (t.sell != "-") {
        t.sellPanel = Desktop::CreateWindow(frame, t.sell);
        t.all.push_back(t.sellPanel);
        t.all.push_back(Desktop::CreateWindow(t.sellPanel, "Sell"));
    }
    if (t.buy != "-") {
        t.buyPanel = Desktop::CreateWindow(frame, t.buy);
        t.all.push_back(t.buyPanel);
        t.all.push_back(Desktop::CreateWindow(t.buyPanel, "Buy"));
    }
}

void Close(Ticket& t) {
    for (auto it = t.all.rbegin(); it != t.all.rend(); ++it) {
        Desktop::DestroyWindow(*it);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::map<std::string, Ticket> open;
    bool first = true;
    std::string applied;
    while (!stopping) {
        std::ifstream in(std::string(argv[1]) + "/saxo.ini");
        std::stringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        if (!first && text == applied) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        applied = text;
        std::map<std::string, Ticket> wanted = ReadTickets(text);
        for (auto it = open.begin(); it != open.end();) {
            auto w = wanted.find(it->first);
            const bool same = w != wanted.end() && w->second.title == it->second.title &&
                              (w->second.sell == "-") == (it->second.sell == "-") &&
                              (w->second.buy == "-") == (it->second.buy == "-");
            if (!same) {
                Close(it->second);
                it = open.erase(it);
                continue;
            }
            if (w->second.sell != it->second.sell && it->second.sellPanel != 0) {
                Desktop::SetWindowText(it->second.sellPanel, w->second.sell);
            }
            if (w->second.buy != it->second.buy && it->second.buyPanel != 0) {
                Desktop::SetWindowText(it->second.buyPanel, w->second.buy);
            }
            it->second.sell = w->second.sell;
            it->second.buy = w->second.buy;
            ++it;
        }
        for (auto& [symbol, t] : wanted) {
            if (open.count(symbol) == 0) {
                Open(t);
                open[symbol] = t;
            }
        }
        std::printf(first ? "ready\n" : "changed\n");
        std::fflush(stdout);
        first = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto& [symbol, t] : open) {
        Close(t);
    }
    return 0;
}
