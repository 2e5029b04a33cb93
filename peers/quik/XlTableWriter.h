#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kalvoris::quik {

// Builds one block in the XlTable format, as the terminal pokes it: the table header, then the
// cells row by row, runs of one kind packed into one record.
class XlTableWriter {
public:
    XlTableWriter(int rows, int cols);

    XlTableWriter& Float(double value);
    XlTableWriter& String(const std::string& text); // cut to 255 bytes
    XlTableWriter& Blank(int count = 1);
    XlTableWriter& Skip(int count = 1);

    // The block; records that are still open are closed.
    std::vector<std::uint8_t> Bytes();

    // A whole block from rows of numbers and texts.
    using Value = std::variant<double, std::string>;
    static std::vector<std::uint8_t> Encode(const std::vector<std::vector<Value>>& rows);

private:
    void Open(std::uint16_t type, std::size_t bytes);
    void Close();
    void PutU16(std::uint16_t v);

    std::vector<std::uint8_t> out_;
    std::uint16_t openType_ = 0;
    std::size_t openAt_ = 0;
};

} // namespace kalvoris::quik
