/*
 * Builds an XlTable block in out_, with little-endian 16-bit type and length words ahead of each
 * record's data. The constructor writes the table record with the row and column counts. Float and
 * String append to an open record of their kind, which Open extends or replaces, and Close patches
 * that record's length once another kind starts or Bytes is called. Blank and Skip close the open
 * record and write a complete record of their own.
 */
#include "peers/quik/XlTableWriter.h"

#include <algorithm>
#include <cstring>

namespace kalvoris::quik {

namespace {
constexpr std::uint16_t tdtFloat = 1, tdtString = 2, tdtBlank = 5, tdtSkip = 7, tdtTable = 16;
// The length field is 16 bits, so a run is split before its data would pass 65535 bytes.
constexpr std::size_t MaxRecord = 0xFFFF;
} // namespace

XlTableWriter::XlTableWriter(int rows, int cols) {
    PutU16(tdtTable);
    PutU16(4);
    PutU16(static_cast<std::uint16_t>(rows));
    PutU16(static_cast<std::uint16_t>(cols));
}

void XlTableWriter::PutU16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void XlTableWriter::Close() {
    if (!openType_)
        return;
    // The length counts only the data after the 4-byte type and length words; a float record of
    // three values gets 24.
    std::size_t length = out_.size() - openAt_ - 4;
    out_[openAt_ + 2] = static_cast<std::uint8_t>(length);
    out_[openAt_ + 3] = static_cast<std::uint8_t>(length >> 8);
    openType_ = 0;
}

// Continues the open record when it is of the same kind and has room, else starts a new one.
void XlTableWriter::Open(std::uint16_t type, std::size_t bytes) {
    // For example, a float record already holding 65528 bytes cannot take 8 more (65536 > 65535),
    // so a new float record starts.
    if (openType_ == type && out_.size() - openAt_ - 4 + bytes <= MaxRecord)
        return;
    Close();
    openType_ = type;
    openAt_ = out_.size();
    PutU16(type);
    PutU16(0);
}

XlTableWriter& XlTableWriter::Float(double value) {
    Open(tdtFloat, 8);
    std::uint8_t raw[8];
    // The double's bytes are copied as the host holds them.
    std::memcpy(raw, &value, 8);
    out_.insert(out_.end(), raw, raw + 8);
    return *this;
}

XlTableWriter& XlTableWriter::String(const std::string& text) {
    // The text's length is written as one byte ahead of it, which limits a text to 255 bytes.
    std::size_t n = std::min<std::size_t>(text.size(), 255);
    Open(tdtString, n + 1);
    out_.push_back(static_cast<std::uint8_t>(n));
    out_.insert(out_.end(), text.begin(), text.begin() + static_cast<long>(n));
    return *this;
}

XlTableWriter& XlTableWriter::Blank(int count) {
    Close();
    PutU16(tdtBlank);
    PutU16(2);
    PutU16(static_cast<std::uint16_t>(count));
    return *this;
}

XlTableWriter& XlTableWriter::Skip(int count) {
    Close();
    PutU16(tdtSkip);
    PutU16(2);
    PutU16(static_cast<std::uint16_t>(count));
    return *this;
}

std::vector<std::uint8_t> XlTableWriter::Bytes() {
    Close();
    return out_;
}

std::vector<std::uint8_t> XlTableWriter::Encode(const std::vector<std::vector<Value>>& rows) {
    // The block is as wide as the longest row, and a shorter row is padded with one blank record
    // of the missing count; a row of 2 cells in a 5-wide block gets Blank(3).
    std::size_t cols = 0;
    for (const auto& row : rows)
        cols = std::max(cols, row.size());
    XlTableWriter w(static_cast<int>(rows.size()), static_cast<int>(cols));
    for (const auto& row : rows) {
        for (const auto& v : row) {
            if (const double* d = std::get_if<double>(&v))
                w.Float(*d);
            else
                w.String(std::get<std::string>(v));
        }
        if (row.size() < cols)
            w.Blank(static_cast<int>(cols - row.size()));
    }
    return w.Bytes();
}

} // namespace kalvoris::quik
