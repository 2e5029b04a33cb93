/*
 * Keeps one DDE conversation per table and pokes the rows held in rows_ to the server as XlTable
 * blocks. Connect opens the conversations table by table, and Reconnect drops the ones whose
 * server has gone before calling Connect to fill the gaps. Export and ExportRow encode the header
 * and rows with XlTableWriter and hand the bytes to Poke. Between BeginStream and EndStream, Poke
 * sends blocks without waiting for answers; otherwise it waits, and each unacknowledged poke adds
 * one to failures_.
 */
#include "peers/quik/QuikDdeExport.h"

#include "peers/quik/XlTableWriter.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace kalvoris::quik {

using kalvoris::dde::DdeConversation;
using kalvoris::dde::DdePokeResult;

// The array follows the enum's order, so table must be one of the five tables and never
// TableCount.
const char* QuikDdeExport::SheetName(Table table) {
    static const char* names[] = {"Changes", "Params", "Spot", "Futures", "Orders"};
    return names[table];
}

const std::vector<std::string>& QuikDdeExport::Columns(Table table) {
    // Column counts are 6, 6, 3, 3 and 7 in the enum's order; Export and ExportRow use them as the
    // block's width.
    static const std::vector<std::string> columns[] = {
        {"TIME", "SECCODE", "TRADE_DATE_CODE", "bid", "offer", "steppricet"},
        {"NAME", "CODE", "bid", "offer", "last", "steppricet"},
        {"INDEX", "SECURITY", "CURRENTBAL"},
        {"INDEX", "SEC_CODE", "TOTAL_NET"},
        {"INDEX", "ORDERNUM", "SECCODE", "BUYSELL", "QTY", "BALANCE", "STATUS"},
    };
    return columns[table];
}

std::string QuikDdeExport::Topic(Table table) {
    return std::string("[Kalvoris]") + SheetName(table);
}

QuikDdeExport::QuikDdeExport(std::string service, int timeoutMs)
    : service_(std::move(service)), timeoutMs_(timeoutMs) {}

// The deadline is shared by all five tables, and tables already connected are skipped. With waitMs
// 0, the first table that fails to open returns false at once, and the later tables are left
// untried.
bool QuikDdeExport::Connect(int waitMs, const std::atomic<bool>* stop) {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(waitMs);
    for (int t = 0; t < TableCount; ++t) {
        while (!conv_[t]) {
            conv_[t] = DdeConversation::Connect(service_, Topic(Table(t)), timeoutMs_);
            if (conv_[t])
                break;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline || (stop && *stop))
                return false;
            // A terminal that waits for a program yet to start tries less often.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(now - start < std::chrono::seconds(5) ? 20 : 250));
        }
    }
    return true;
}

// Open conversations are kept as they are, so Connect reopens only the dropped or never-opened
// ones.
bool QuikDdeExport::Reconnect(int waitMs) {
    for (auto& conv : conv_) {
        if (conv && !conv->Connected())
            conv.reset();
    }
    return Connect(waitMs);
}

namespace {

// A double is written as a float cell and any other value as text.
void Put(XlTableWriter& w, const QuikDdeExport::Value& v) {
    if (const double* d = std::get_if<double>(&v))
        w.Float(*d);
    else
        w.String(std::get<std::string>(v));
}

// For example, Range(1, 4, 6) gives "R1C1:R4C6".
std::string Range(int firstRow, int lastRow, int cols) {
    return "R" + std::to_string(firstRow) + "C1:R" + std::to_string(lastRow) + "C" +
           std::to_string(cols);
}

} // namespace

bool QuikDdeExport::Export(Table table) {
    const auto& columns = Columns(table);
    const auto& rows = rows_[table];
    int cols = static_cast<int>(columns.size());
    // The block has the header row plus one row per data row, so three Params rows make a 4 by 6
    // block poked to R1C1:R4C6. Short rows are padded with blanks, and cells past the column count
    // are never poked.
    XlTableWriter w(static_cast<int>(rows.size()) + 1, cols);
    for (const auto& name : columns)
        w.String(name);
    for (const auto& row : rows) {
        for (int c = 0; c < cols; ++c) {
            if (c < static_cast<int>(row.size()))
                Put(w, row[static_cast<size_t>(c)]);
            else
                w.Blank();
        }
    }
    return Poke(table, Range(1, static_cast<int>(rows.size()) + 1, cols), w.Bytes());
}

bool QuikDdeExport::ExportRow(Table table, int index) {
    // at() throws std::out_of_range for an index past the held rows.
    const auto& row = rows_[table].at(static_cast<size_t>(index));
    int cols = static_cast<int>(Columns(table).size());
    XlTableWriter w(1, cols);
    for (int c = 0; c < cols; ++c) {
        if (c < static_cast<int>(row.size()))
            Put(w, row[static_cast<size_t>(c)]);
        else
            w.Blank();
    }
    // Row 1 of the range is the header: data row i is range row i + 2.
    return Poke(table, Range(index + 2, index + 2, cols), w.Bytes());
}

// Waits for the answer, but counts no failure and prints nothing; the caller judges the result.
DdePokeResult QuikDdeExport::PokeRaw(Table table, const std::string& item,
                                     const std::vector<std::uint8_t>& data) {
    if (!conv_[table])
        return DdePokeResult::Disconnected;
    return conv_[table]->Poke(item, kalvoris::dde::DdeFormatXlTable, data, timeoutMs_);
}

void QuikDdeExport::BeginStream() {
    streaming_ = true;
}

bool QuikDdeExport::EndStream() {
    streaming_ = false;
    bool ok = true;
    // Each open conversation's outstanding pokes are awaited in turn. A table with any
    // unacknowledged poke adds one to failures_, however many of its pokes failed.
    for (int t = 0; t < TableCount; ++t) {
        if (!conv_[t])
            continue;
        DdePokeResult r = conv_[t]->AwaitPokes(timeoutMs_);
        if (r == DdePokeResult::Ack)
            continue;
        ++failures_;
        ok = false;
        std::fprintf(stderr, "quik-terminal: pokes of %s failed (%d)\n", Topic(Table(t)).c_str(),
                     static_cast<int>(r));
    }
    return ok;
}

bool QuikDdeExport::Poke(Table table, const std::string& item,
                         const std::vector<std::uint8_t>& data) {
    // A streamed block's failure is counted only by EndStream. A table without a conversation
    // falls through to PokeRaw, and its Disconnected result counts as a failure here.
    if (streaming_ && conv_[table])
        return conv_[table]->PokeNoWait(item, kalvoris::dde::DdeFormatXlTable, data);
    DdePokeResult r = PokeRaw(table, item, data);
    if (r == DdePokeResult::Ack)
        return true;
    ++failures_;
    std::fprintf(stderr, "quik-terminal: poke %s %s failed (%d)\n", Topic(table).c_str(),
                 item.c_str(), static_cast<int>(r));
    return false;
}

} // namespace kalvoris::quik
