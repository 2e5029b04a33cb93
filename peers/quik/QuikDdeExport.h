#pragma once

#include "platform/dde/DdeConversation.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kalvoris::quik {

// The terminal's five exported tables and their DDE conversations. A whole export pokes the
// header row and every row from row 1 of the range; a changed row is poked as a block of its
// own below the header.
class QuikDdeExport {
public:
    enum Table { Changes, Params, Spot, Futures, Orders, TableCount };
    using Value = std::variant<double, std::string>;
    using Row = std::vector<Value>;

    static const char* SheetName(Table table);
    static const std::vector<std::string>& Columns(Table table);
    // "[Kalvoris]Params" and so on.
    static std::string Topic(Table table);

    QuikDdeExport(std::string service, int timeoutMs);

    // Opens the five conversations, trying until the server answers, the time is up or `stop`
    // (when given) is set.
    bool Connect(int waitMs, const std::atomic<bool>* stop = nullptr);
    // Opens again the conversations the server has closed (it ended and may be back).
    bool Reconnect(int waitMs);

    // Rows as the terminal holds them (row 0 is the first data row).
    std::vector<Row>& Rows(Table table) { return rows_[table]; }

    // Pokes the whole table from row 1; false when a poke was not acknowledged.
    bool Export(Table table);
    // Pokes data row index (0-based) alone.
    bool ExportRow(Table table, int index);
    // Pokes the raw bytes with the item given, for blocks a test wants to be malformed.
    kalvoris::dde::DdePokeResult PokeRaw(Table table, const std::string& item,
                                         const std::vector<std::uint8_t>& data);

    // Between these two, pokes do not wait for their answers (a stream of blocks); the end
    // waits for every answer and counts the tables whose pokes were not all acknowledged.
    void BeginStream();
    bool EndStream();

    int Failures() const { return failures_; }

private:
    bool Poke(Table table, const std::string& item, const std::vector<std::uint8_t>& data);

    std::string service_;
    int timeoutMs_;
    std::unique_ptr<kalvoris::dde::DdeConversation> conv_[TableCount];
    std::vector<Row> rows_[TableCount];
    int failures_ = 0;
    bool streaming_ = false;
};

} // namespace kalvoris::quik
