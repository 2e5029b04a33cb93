// The simulated Integral rate feed: integral-feed <folder>
// Listens on 127.0.0.1 (a free port, printed as "port <n>") and answers
// GET /rates/connect.html?c=<pairs>&f=csv with one line per known pair:
// pair,time stamp,bid big figure,bid points,offer big figure,offer points
// "<folder>/integral.ini" is read before each request:
//   rate.<pair>=<bid> <offer>   a pair's prices (known pairs: EUR/USD, USD/JPY, GBP/USD)
//   error=1                     answer 500
//   delayms=<n>                 wait that long before answering
//   malformed=<pair>            that pair's line carries a price that is not a number
//   reorder=1                   lines in the reverse order of the request
//   redirect=1                  answer 302 with no body
//   empty=1                     answer 200 with an empty body
//   html=1                      answer 200 with an HTML page, as a proxy in the way would
// Ends on SIGTERM or SIGINT.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> stopping{false};
void onSignal(int) {
    stopping = true;
}

struct Behaviour {
    std::map<std::string, std::pair<std::string, std::string>> rates = {
        {"EUR/USD", {"1.08512", "1.08530"}},
        {"USD/JPY", {"149.875", "149.892"}},
        {"GBP/USD", {"1.26401", "1.26420"}},
    };
    bool error = false;
    int delayMs = 0;
    std::string malformed;
    bool reorder = false;
    bool redirect = false;
    bool empty = false;
    bool html = false;
};

Behaviour ReadBehaviour(const std::string& folder) {
    Behaviour how;
    std::ifstream in(folder + "/integral.ini");
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key.rfind("rate.", 0) == 0) {
            std::istringstream prices(value);
            std::string bid, offer;
            prices >> bid >> offer;
            how.rates[key.substr(5)] = {bid, offer};
        } else if (key == "error") {
            how.error = value == "1";
        } else if (key == "delayms") {
            how.delayMs = std::atoi(value.c_str());
        } else if (key == "malformed") {
            how.malformed = value;
        } else if (key == "reorder") {
            how.reorder = value == "1";
        } else if (key == "redirect") {
            how.redirect = value == "1";
        } else if (key == "empty") {
            how.empty = value == "1";
        } else if (key == "html") {
            how.html = value == "1";
        }
    }
    return how;
}

// The big figure is the price up to two places after the point; the points are the rest.
std::string Split(const std::string& price) {
    const auto dot = price.find('.');
    const size_t cut = dot == std::string::npos ? price.size() : std::min(price.size(), dot + 3);
    return price.substr(0, cut) + "," + price.substr(cut);
}

std::string Body(const std::string& query, const Behaviour& how) {
    std::string pairs;
    const auto c = query.find("c=");
    if (c != std::string::npos) {
        pairs = query.substr(c + 2, query.find('&', c) - c - 2);
    }
    std::vector<std::string> lines;
    std::istringstream list(pairs);
    std::string pair;
    while (std::getline(list, pair, ',')) {
        const auto it = how.rates.find(pair);
        if (it == how.rates.end()) {
            continue;
        }
        if (pair == how.malformed) {
            lines.push_back(pair + ",20240101-10:00:00,1.0x,12,1.0y,34");
            continue;
        }
        lines.push_back(pair + ",20240101-10:00:00," + Split(it->second.first) + "," +
                        Split(it->second.second));
    }
    if (how.reorder) {
        std::reverse(lines.begin(), lines.end());
    }
    std::string body;
    for (const std::string& l : lines) {
        body += l + "\r\n";
    }
    return body;
}

void Serve(int client, const std::string& folder) {
    // One request of at most 8 KB; the server reads no further.
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return;
        }
        request.append(buffer, static_cast<size_t>(n));
    }
    const Behaviour how = ReadBehaviour(folder);
    if (how.delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(how.delayMs));
    }
    std::string target;
    std::istringstream(request.substr(0, request.find("\r\n"))) >> target >> target;
    const auto q = target.find('?');
    const std::string path = target.substr(0, q);
    std::string status = "200 OK";
    std::string body;
    std::string headers;
    std::string contentType = "text/plain";
    if (how.error) {
        status = "500 Internal Server Error";
    } else if (how.redirect) {
        status = "302 Found";
        headers = "Location: /elsewhere\r\n";
    } else if (how.empty) {
    } else if (how.html) {
        contentType = "text/html";
        body = "<!DOCTYPE html>\r\n<html><head><title>Proxy</title></head>\r\n"
               "<body><p>Please sign in, then try again, or ask the help desk.</p></body>\r\n"
               "</html>\r\n";
    } else if (path != "/rates/connect.html") {
        status = "404 Not Found";
    } else {
        body = Body(q == std::string::npos ? "" : target.substr(q + 1), how);
    }
    const std::string answer = "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
                               "\r\nConnection: close\r\n" + headers +
                               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    size_t sent = 0;
    while (sent < answer.size()) {
        const ssize_t n = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(server, 8) != 0 ||
        getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("integral-feed");
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::printf("port %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    // Waits in short steps so that a stop request is seen.
    timeval step{0, 100000};
    setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &step, sizeof step);
    while (!stopping) {
        const int client = accept(server, nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        timeval wait{5, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        Serve(client, folder);
        close(client);
    }
    close(server);
    return 0;
}
