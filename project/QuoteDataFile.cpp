/*
 * Reads and writes a comma-separated quote history: a header line naming the columns, with <DATE>,
 * <TIME>, <BID>, <OFFER> and a bid and an offer column per leg, then one row of numbers per point.
 * ReadQuoteDataFile empties every column it may fill, reads the whole file into memory, cuts it at
 * a Ctrl-Z, and matches header names to the set's series and the legs' series. It then sizes the
 * matched columns to the line count, fills them row by row, and trims them to the rows stored.
 * WriteQuoteDataFile writes the same layout through an AtomicFileWriter, keeping only the last
 * maxDataSize points. QuoteDataColumnName is used on both sides, so the leg names written are the
 * names looked up.
 */
#include "project/QuoteDataFile.h"

#include "core/base/NumberText.h"
#include "core/series/TTimeSeriesSet.h"
#include "platform/text/AtomicFileWriter.h"
#include "platform/text/TextDecoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <sys/stat.h>

namespace kalvoris {

namespace {

constexpr char kDelimiter = ',';
constexpr char kEndOfFile = 26; // Ctrl-Z

// Reads the file in binary into bytes, which the caller passes in empty; false when it cannot be
// opened or a read reports an error.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    // Sized once from the file's length; a file that grows meanwhile is read on in chunks.
    struct stat info {};
    // When fstat fails or reports size zero, bytes stays empty, the first read takes nothing, size
    // equals bytes.size(), and the chunk loop reads the whole file.
    if (::fstat(fileno(file), &info) == 0 && info.st_size > 0)
        bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t size = std::fread(bytes.data(), 1, bytes.size(), file);
    bool ok = std::ferror(file) == 0;
    // Trims to what was read, for a file that shrank after fstat.
    bytes.resize(size);
    char chunk[1 << 16];
    // Another chunk is tried only while every read so far filled all it asked for; a short chunk
    // means end of file or an error.
    while (ok && size == bytes.size()) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        bytes.append(chunk, got);
        size += got;
        ok = std::ferror(file) == 0;
        if (got < sizeof chunk)
            break;
    }
    std::fclose(file);
    return ok;
}

// The next line of text (without its LF or CR LF) starting at `at`; false at the end.
bool NextLine(std::string_view text, std::size_t& at, std::string_view& line) {
    // An offset at or past the end ends the text, so a final LF gives no extra empty line. For
    // "a\r\nb": "a" with at 3, then "b" with at 4, then false.
    if (at >= text.size())
        return false;
    const char* start = text.data() + at;
    const void* found = std::memchr(start, '\n', text.size() - at);
    std::size_t stop = found
                           ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                           : text.size();
    line = text.substr(at, stop - at);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // With no LF left, at becomes the text's size and the next call returns false.
    at = found ? stop + 1 : stop;
    return true;
}

// Fields keep their place: an empty field between two commas is a field of its own.
std::vector<std::string_view> SplitHeader(std::string_view line) {
    // "a,,b" gives "a", "", "b"; a trailing comma gives a trailing empty field; an empty line
    // gives one empty field.
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    for (;;) {
        std::size_t stop = line.find(kDelimiter, at);
        if (stop == std::string_view::npos) {
            fields.push_back(line.substr(at));
            return fields;
        }
        fields.push_back(line.substr(at, stop - at));
        at = stop + 1;
    }
}

// An empty field is the missing value. from_chars must take the whole field and give a finite
// number; infinities and NaN text also go to StrToFloatOrNone.
double ParseValue(std::string_view field) {
    if (field.empty())
        return MissingValue;
    double value = 0;
    const char* end = field.data() + field.size();
    auto [stop, error] = std::from_chars(field.data(), end, value);
    if (error == std::errc() && stop == end && std::isfinite(value))
        return value;
    // Blanks, a sign, a comma as separator and "NONE" take the slow road.
    return StrToFloatOrNone(field, MissingValue);
}

// Used before reading, so every failure leaves the columns empty rather than stale, and again
// after an allocation failure.
void EmptyTargets(std::vector<DynArray<double>*>& targets) {
    for (DynArray<double>* column : targets)
        column->SetCount(0);
}

// The general form for values whose 15-digit rounding prints without an exponent; false for the
// rest. Rounding to 15 digits by to_chars is half-to-even on the exact value, which differs from
// the general form's half away from zero only on an exact tie; a 16-digit rounding that ends in 5
// may be one; a likely tie takes the exact road.
bool AppendPlainGeneral(std::string& out, double value) {
    char buffer[64];
    // Precision 15 in scientific form gives 16 significant digits, so mark[-1] below is the 16th
    // digit.
    auto rounded =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 15);
    if (rounded.ec != std::errc())
        return false;
    const char* mark = static_cast<const char*>(std::memchr(buffer, 'e', rounded.ptr - buffer));
    // Text without an exponent (an infinity or NaN) goes to the fallback.
    if (mark == nullptr)
        return false;
    if (mark[-1] == '5') {
        // 25 digits: a 5 followed by nothing but zeros is taken for a tie.
        auto wide =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 24);
        if (wide.ec != std::errc())
            return false;
        std::string_view digits(buffer, static_cast<std::size_t>(wide.ptr - buffer));
        digits = digits.substr(0, digits.find('e'));
        // The digit at '.' + 15 is again the 16th significant digit, with or without a leading
        // minus.
        std::size_t fifteenth = digits.find('.') + 15;
        if (fifteenth < digits.size() && digits[fifteenth] == '5' &&
            digits.find_first_not_of('0', fifteenth + 1) == std::string_view::npos)
            return false;
    }
    // Precision 14 gives the 15 significant digits that are printed, e.g. 1234.5 becomes
    // "1.23450000000000e+03".
    auto digitsEnd =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    if (digitsEnd.ec != std::errc())
        return false;
    std::string_view text(buffer, static_cast<std::size_t>(digitsEnd.ptr - buffer));
    const std::size_t e = text.find('e');
    int exponent = 0;
    // from_chars for integers takes no leading '+', so it is skipped; a minus sign is parsed as
    // part of the exponent.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(),
                    exponent);
    // Exponents from -4 to 14 are printed without one, as the general form does with 15 digits;
    // others use FloatToStrOrNone.
    if (exponent < -4 || exponent > 14)
        return false;
    bool negative = text.front() == '-';
    std::string_view mantissa = text.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    char digits[16];
    int count = 0;
    for (char c : mantissa)
        if (c != '.')
            digits[count++] = c;
    // Trailing zeros are dropped: "123450000000000" becomes "12345".
    while (count > 0 && digits[count - 1] == '0')
        --count;
    if (negative)
        out += '-';
    // For 0.00012 the exponent is -4: "0." then three zeros then "12", giving "0.00012".
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, static_cast<std::size_t>(count));
        return true;
    }
    const int integerDigits = exponent + 1;
    // Missing integer digits are padded with zeros: 1.2e5 has digits "12" and exponent 5, giving
    // "120000".
    for (int i = 0; i < integerDigits; ++i)
        out += i < count ? digits[i] : '0';
    // For 1234.5: four integer digits "1234", then "." and the remaining "5".
    if (count > integerDigits) {
        out += '.';
        out.append(digits + integerDigits, static_cast<std::size_t>(count - integerDigits));
    }
    return true;
}

} // namespace

std::string QuoteDataColumnName(int account, const std::string& secCode, bool offer) {
    // Account 7 with code "SI" gives "<7_SI_BID>" or "<7_SI_OFFER>"; the code is inserted as it
    // is.
    return "<" + std::to_string(account) + "_" + secCode + (offer ? "_OFFER>" : "_BID>");
}

void AppendQuoteDataValue(std::string& out, double value) {
    // The missing value and any NaN print as MissingValueText.
    if (value == MissingValue || std::isnan(value)) {
        out += MissingValueText;
        return;
    }
    // Zero and negative zero both compare equal to 0 and print as "0".
    if (value == 0) {
        out += '0';
        return;
    }
    if (AppendPlainGeneral(out, value))
        return;
    out += FloatToStrOrNone(value);
}

QuoteDataStatus ReadQuoteDataFile(const std::string& path, TTimeSeriesSet& set,
                                  const std::vector<QuoteDataLeg>& legs,
                                  std::vector<bool>& loaded) {
    // loaded[i] ends true only for a leg whose two columns were found and taken by it.
    loaded.assign(legs.size(), false);
    struct stat info {};
    // A file that cannot be stat'ed returns NotFound before any column is emptied.
    if (::stat(path.c_str(), &info) != 0)
        return QuoteDataStatus::NotFound;

    TTimeSerie* bid = set.BidSerie();
    TTimeSerie* offer = set.OfferSerie();
    // Every column that may receive values, emptied before anything is read.
    std::vector<DynArray<double>*> targets{&set.Dates, &set.Times};
    if (bid)
        targets.push_back(&bid->Data);
    if (offer)
        targets.push_back(&offer->Data);
    for (const QuoteDataLeg& leg : legs) {
        if (leg.Bid)
            targets.push_back(&leg.Bid->Data);
        if (leg.Offer)
            targets.push_back(&leg.Offer->Data);
    }
    // Emptied before the spread series check, so even a Failed result leaves no old data behind.
    EmptyTargets(targets);
    if (!bid || !offer)
        return QuoteDataStatus::Failed;

    try {
        std::string bytes;
        if (!ReadWholeFile(path, bytes))
            return QuoteDataStatus::Failed;
        std::string_view text(bytes);
        // A Ctrl-Z byte ends the text; anything after it is ignored.
        if (std::size_t end = text.find(kEndOfFile); end != std::string_view::npos)
            text = text.substr(0, end);

        std::size_t at = 0;
        std::string_view headerLine;
        if (!NextLine(text, at, headerLine))
            return QuoteDataStatus::Failed;
        // header's views point into decoded, which must outlive them.
        const std::string decoded = DecodeText(headerLine);
        const std::vector<std::string_view> header = SplitHeader(decoded);
        // The index of the first header field equal to name, -1 when there is none.
        auto columnOf = [&](std::string_view name) -> int {
            for (std::size_t f = 0; f < header.size(); ++f)
                if (header[f] == name)
                    return static_cast<int>(f);
            return -1;
        };

        // Header field -> target; the columns loaded and the last field a line must reach.
        std::vector<DynArray<double>*> map(header.size(), nullptr);
        std::vector<DynArray<double>*> columns;
        int lastField = -1;
        auto want = [&](int field, DynArray<double>* column) {
            map[field] = column;
            columns.push_back(column);
            lastField = std::max(lastField, field);
        };
        const int fixed[4] = {columnOf("<DATE>"), columnOf("<TIME>"), columnOf("<BID>"),
                              columnOf("<OFFER>")};
        // All four fixed columns are required; without one the read fails with the columns already
        // empty.
        if (std::find(std::begin(fixed), std::end(fixed), -1) != std::end(fixed))
            return QuoteDataStatus::Failed;
        want(fixed[0], &set.Dates);
        want(fixed[1], &set.Times);
        want(fixed[2], &bid->Data);
        want(fixed[3], &offer->Data);
        for (std::size_t i = 0; i < legs.size(); ++i) {
            const QuoteDataLeg& leg = legs[i];
            // A leg without both series is skipped and stays not loaded.
            if (!leg.Bid || !leg.Offer)
                continue;
            int bidField = columnOf(QuoteDataColumnName(leg.Account, leg.SecCode, false));
            int offerField = columnOf(QuoteDataColumnName(leg.Account, leg.SecCode, true));
            // Two legs with the same key share their columns: the first one takes them.
            if (bidField < 0 || offerField < 0 || map[bidField] || map[offerField])
                continue;
            want(bidField, &leg.Bid->Data);
            want(offerField, &leg.Offer->Data);
            loaded[i] = true;
        }

        const std::size_t firstData = at;
        // Counts LFs after the header, plus one for a last line without LF; an upper bound on the
        // rows, since empty lines are skipped. Capped at the largest int because SetCount takes an
        // int.
        std::size_t lines = static_cast<std::size_t>(
            std::count(text.begin() + static_cast<std::ptrdiff_t>(firstData), text.end(), '\n'));
        lines = std::min<std::size_t>(lines + 1, 0x7fffffff);
        for (DynArray<double>* column : columns)
            column->SetCount(static_cast<int>(lines));

        int stored = 0;
        QuoteDataStatus status = QuoteDataStatus::Loaded;
        std::string_view line;
        // The stored < lines test keeps the row index inside the sized columns.
        while (static_cast<std::size_t>(stored) < lines && NextLine(text, at, line)) {
            // Empty lines are skipped and take no row.
            if (line.empty())
                continue;
            int field = 0;
            std::size_t start = 0;
            for (;;) {
                std::size_t stop = line.find(kDelimiter, start);
                std::string_view value =
                    line.substr(start, stop == std::string_view::npos ? line.npos : stop - start);
                // Fields past the header or with no mapped column are not parsed.
                if (field < static_cast<int>(map.size()) && map[field])
                    map[field]->Items[stored] = ParseValue(value);
                // Scanning stops at lastField; fields beyond it are never looked at.
                if (stop == std::string_view::npos || field >= lastField)
                    break;
                ++field;
                start = stop + 1;
            }
            // A line that ends early fails the read. With lastField 3, "1,2,3" breaks at field 2.
            // Its partial values sit at row stored, which is not counted and so is trimmed away.
            if (field < lastField) {
                status = QuoteDataStatus::Failed;
                break;
            }
            ++stored;
        }
        // Trims every loaded column to the rows stored, so on Failed the rows before the bad line
        // remain.
        for (DynArray<double>* column : columns)
            column->SetCount(stored);
        return status;
    } catch (const std::bad_alloc&) {
        EmptyTargets(targets);
        return QuoteDataStatus::Failed;
    }
}

// The header always holds the four fixed columns and two per leg in leg order; a missing series is
// written as the missing value in every row.
bool WriteQuoteDataFile(const std::string& path, const TTimeSeriesSet& set,
                        const std::vector<QuoteDataLeg>& legs, int maxDataSize) {
    const TTimeSerie* bid = set.BidSerie();
    const TTimeSerie* offer = set.OfferSerie();
    std::vector<const DynArray<double>*> columns{&set.Dates, &set.Times};
    std::string line = "<DATE>,<TIME>,<BID>,<OFFER>";
    columns.push_back(bid ? &bid->Data : nullptr);
    columns.push_back(offer ? &offer->Data : nullptr);
    for (const QuoteDataLeg& leg : legs) {
        line += kDelimiter;
        line += QuoteDataColumnName(leg.Account, leg.SecCode, false);
        line += kDelimiter;
        line += QuoteDataColumnName(leg.Account, leg.SecCode, true);
        columns.push_back(leg.Bid ? &leg.Bid->Data : nullptr);
        columns.push_back(leg.Offer ? &leg.Offer->Data : nullptr);
    }
    line += "\r\n";

    // Points are counted on the spread bid; a shorter column gives the missing value past its end
    // rather than being read beyond it.
    const std::int64_t points = bid ? bid->Data.Count : 0;
    // With 1200 points and maxDataSize 1000, rows 200 to 1199 are written. A zero or negative
    // maxDataSize writes only the header.
    const std::int64_t first = std::max<std::int64_t>(0, points - maxDataSize);

    try {
        AtomicFileWriter file(path);
        // If the file cannot be opened, nothing is written and the result is false.
        if (!file.Open())
            return false;
        file.Write(line);
        for (std::int64_t row = first; row < points; ++row) {
            line.clear();
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (c > 0)
                    line += kDelimiter;
                const DynArray<double>* column = columns[c];
                const bool inside = column && row < column->Count;
                AppendQuoteDataValue(line, inside ? column->Items[row] : MissingValue);
            }
            line += "\r\n";
            // A failed write stops the rows; the result then rests on Commit.
            if (!file.Write(line))
                break;
        }
        return file.Commit();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace kalvoris
