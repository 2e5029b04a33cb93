#pragma once

#include "peers/trans2quik/QuikOrderBook.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kalvoris::quikpeer {

// The transaction side of the simulated QUIK terminal: serves the transaction library's
// connections for one QUIK folder on a thread of its own, executes each transaction against the
// order book and answers it, and sends connection events.
class QuikTransactionServer {
public:
    explicit QuikTransactionServer(std::string quikFolder);
    ~QuikTransactionServer();
    QuikTransactionServer(const QuikTransactionServer&) = delete;
    QuikTransactionServer& operator=(const QuikTransactionServer&) = delete;

    // Makes the folder look like an installed terminal: an "info.exe" file and the transaction
    // library linked in from `libraryPath`. False (with error) when that fails.
    static bool PrepareFolder(const std::string& quikFolder, const std::string& libraryPath,
                              std::string& error);

    // Keeps the order list in the folder's "orders.txt", as the terminal's server keeps its
    // orders: read back by Start, written after each change and before the transaction that made
    // it is answered. Call before Start.
    void KeepOrders() { keepOrders_ = true; }
    // Writes the order list when it is kept; false when that fails.
    bool RecordOrders();

    // Binds the folder's socket and starts serving. False (with error) when it cannot.
    bool Start(std::string& error);
    void Stop();

    // Runs on the server's thread after a transaction changed the order list.
    void SetOrdersChanged(std::function<void()> callback);
    // Runs on the server's thread as each transaction arrives, with its text, before it is
    // executed.
    void SetTransactionReceived(std::function<void(const std::string& text)> callback);

    // Sends a connection event (8 or 9: the terminal's server connection) to every library.
    void SendEvent(std::int32_t event, const std::string& info);
    // Whether the terminal is connected to its server; sent to each library that connects.
    void SetServerConnected(bool connected);

    QuikOrderBook& Book() { return book_; }
    const std::string& Folder() const { return folder_; }
    // Transactions received, answered or not.
    std::uint64_t TransactionCount() const { return transactions_.load(); }

private:
    void Serve();
    bool HandleClient(int fd);
    // Reports the order-list changes held back, once the behaviour no longer holds them.
    void ReportRows(const QuikTransactionBehaviour& how);

    std::string folder_;
    std::string socketPath_;
    QuikOrderBook book_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_; // guards clients_ and the callback
    std::vector<int> clients_;
    std::function<void()> ordersChanged_;
    std::function<void(const std::string&)> transactionReceived_;
    std::atomic<bool> serverConnected_{true};
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> transactions_{0};
    bool rowsHeld_ = false; // on the server's thread
    bool keepOrders_ = false;
    std::mutex recordMutex_; // one writer of orders.txt at a time
};

} // namespace kalvoris::quikpeer
