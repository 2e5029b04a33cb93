#include "project/files/QuoteDataFile.h"

#include "core/base/NumberText.h"
#include "core/series/TTimeSeriesSet.h"
#include "platform/text/AtomicFileWriter.h"
#include "platform/text/ReadableFile.h"
#include "platform/text/TextDecoding.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sched.h>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kalvoris {

namespace {

constexpr char kDelimiter = ',';
constexpr char kEndOfFile = 26; // Ctrl-Z

// Bytes readable past the end of any line handed out, so that fields are scanned eight bytes at
// a time without checking for the end first.
constexpr std::size_t kReadAhead = 64;

// The file's text in one pass through a buffer of its own: no copy of the whole file, so a load
// needs little more memory than the columns it fills. The text ends at a Ctrl-Z.
class TextStream {
public:
    explicit TextStream(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            struct stat info {};
            if (::fstat(fd_, &info) == 0 && info.st_size > 0)
                size_ = static_cast<std::uint64_t>(info.st_size);
            ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
        }
    }
    ~TextStream() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool Failed() const { return failed_; }
    std::uint64_t Size() const { return size_; }

    // The next line without its LF or CR LF; false at the end of the text or on a read error.
    bool NextLine(std::string_view& line) {
        for (;;) {
            const char* start = buffer_.data() + begin_;
            const void* found = std::memchr(start, '\n', end_ - begin_);
            if (found != nullptr) {
                const std::size_t stop =
                    static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
                line = std::string_view(start, stop - begin_);
                begin_ = stop + 1;
                break;
            }
            if (atEnd_) {
                if (begin_ == end_)
                    return false;
                line = std::string_view(start, end_ - begin_);
                begin_ = end_;
                break;
            }
            Refill();
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    }

    // The whole lines at hand, [begin, end), ending with their LF: the last line of the text gets
    // one when it has none. Readable for kReadAhead bytes past `end`. False at the end of the text
    // or on a read error. Consume() tells how far they were read.
    bool Lines(const char*& begin, const char*& end) {
        std::size_t from = begin_; // where no LF has been looked for yet
        for (;;) {
            if (const void* last = ::memrchr(buffer_.data() + from, '\n', end_ - from)) {
                begin = buffer_.data() + begin_;
                end = static_cast<const char*>(last) + 1;
                return true;
            }
            if (atEnd_) {
                if (begin_ == end_)
                    return false;
                buffer_[end_] = '\n'; // the room kept for it by Refill
                begin = buffer_.data() + begin_;
                end = buffer_.data() + end_ + 1;
                return true;
            }
            from = end_ - begin_; // where the fresh bytes land
            Refill();
        }
    }

    void Consume(const char* to) {
        begin_ = std::min(static_cast<std::size_t>(to - buffer_.data()), end_);
    }

    // Bytes taken from the file so far by the text consumed.
    std::uint64_t Consumed() const { return fileRead_ - (end_ - begin_); }

private:
    // Spare bytes behind the text: an LF for a last line without one, then the read-ahead.
    static constexpr std::size_t kSpare = kReadAhead + 1;

    void Refill() {
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (end_ == buffer_.size() - kSpare)
            buffer_.resize(buffer_.size() * 2); // a line longer than the buffer
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - kSpare - end_);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                failed_ = got < 0;
                atEnd_ = true;
                return;
            }
            char* fresh = buffer_.data() + end_;
            if (fileRead_ == 0)
                crLineEnds_ = EndsLinesWithLoneCr(fresh, static_cast<std::size_t>(got));
            // Such a file's line ends become LFs; a CR LF that comes with them an empty line.
            if (crLineEnds_)
                std::replace(fresh, fresh + got, '\r', '\n');
            end_ += static_cast<std::size_t>(got);
            fileRead_ += static_cast<std::uint64_t>(got);
            if (const void* z = std::memchr(fresh, kEndOfFile, static_cast<std::size_t>(got))) {
                const std::size_t stop =
                    static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.data());
                fileRead_ -= end_ - stop;
                end_ = stop;
                atEnd_ = true;
            }
            return;
        }
    }

    // Whether the first line of the file ends with a lone CR, as old Mac files' lines do.
    static bool EndsLinesWithLoneCr(const char* text, std::size_t size) {
        const auto* cr = static_cast<const char*>(std::memchr(text, '\r', size));
        if (cr == nullptr || cr + 1 >= text + size || cr[1] == '\n')
            return false;
        return std::memchr(text, '\n', static_cast<std::size_t>(cr - text)) == nullptr;
    }

    int fd_;
    bool crLineEnds_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t fileRead_ = 0; // bytes of the text put into the buffer
    std::vector<char> buffer_ = std::vector<char>((1 << 18) + kSpare);
    std::size_t begin_ = 0, end_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
};

// Fields keep their place: an empty field between two commas is a field of its own.
std::vector<std::string_view> SplitHeader(std::string_view line) {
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

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A field other than plain digits: a long number, an exponent, or text.
double ParseValue(std::string_view field) {
    if (field.empty())
        return MissingValue;
    double value = 0;
    auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error == std::errc() && stop == field.data() + field.size() && std::isfinite(value))
        return value;
    // Blanks, a sign, a comma as separator and "NONE" take the slow road.
    return StrToFloatOrNone(field, MissingValue);
}

// Powers of ten as integers, up to the 15 digits read directly.
constexpr auto kIntegerPowers = [] {
    std::array<std::uint64_t, 16> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// Eight bytes of text, the first one in the lowest byte.
inline std::uint64_t Load8(const char* at) {
    std::uint64_t bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    if constexpr (std::endian::native == std::endian::big)
        bytes = __builtin_bswap64(bytes);
    return bytes;
}

// Nonzero in each byte of `bytes` that is no digit. A byte from 0xFA up carries into the next
// one, which can only blur bytes after a non-digit.
inline std::uint64_t NonDigits(std::uint64_t bytes) {
    constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0ull;
    constexpr std::uint64_t threes = 0x3030303030303030ull;
    constexpr std::uint64_t sixes = 0x0606060606060606ull;
    return ((bytes & high) ^ threes) | (((bytes + sixes) & high) ^ threes);
}

// How many digits the text at `at` starts with, 16 when there are at least that many.
inline int DigitRun(const char* at) {
    const std::uint64_t first = NonDigits(Load8(at));
    if (first != 0)
        return std::countr_zero(first) >> 3;
    const std::uint64_t second = NonDigits(Load8(at + 8));
    return second != 0 ? 8 + (std::countr_zero(second) >> 3) : 16;
}

// The number the `count` digits at `at` spell, for a count of 0 to 8: the digits are moved to
// the top bytes (the bottom ones becoming leading zeros), then pairs, fours and eights are
// combined in three multiplications.
inline std::uint64_t Digits8(const char* at, int count) {
    if (count == 0)
        return 0;
    std::uint64_t v = (Load8(at) - 0x3030303030303030ull) << (8 * (8 - count));
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
    return (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
}

// The same for a count of 0 to 16.
inline std::uint64_t Digits16(const char* at, int count) {
    if (count <= 8)
        return Digits8(at, count);
    return Digits8(at, count - 8) * 100000000 + Digits8(at + count - 8, 8);
}

// Nonzero in each byte of `bytes` that equals `c`, exact in the lowest such byte (a borrow can
// only mark bytes above a match).
inline std::uint64_t BytesEqual(std::uint64_t bytes, char c) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t x = bytes ^ (ones * static_cast<unsigned char>(c));
    return (x - ones) & ~x & (ones << 7);
}

// Where the field starting at `at` ends: its delimiter or the LF ending its line, which must come
// before the end of the text handed out (read eight bytes at a time).
inline const char* FieldStop(const char* at) {
    for (;;) {
        const std::uint64_t bytes = Load8(at);
        const std::uint64_t found = BytesEqual(bytes, kDelimiter) | BytesEqual(bytes, '\n');
        if (found != 0)
            return at + (std::countr_zero(found) >> 3);
        at += 8;
    }
}

// Reads the field starting at `at` into `value` and returns where it ends: its delimiter or the
// LF ending its line (a CR before that LF belongs to the line's end, not to the field). The text
// must be readable for kReadAhead bytes past that LF. The usual field, digits with at most one
// point and 15 digits in all, is read eight bytes at a time: the digits and the power of ten are
// both exact, so one division rounds correctly, as from_chars would. Any other goes through
// ParseValue whole.
inline const char* ScanValue(const char* at, double& value, bool& loneCr) {
    const bool negative = *at == '-';
    const char* const whole = at + negative;
    const int wholeCount = DigitRun(whole);
    const char* stop = whole + wholeCount;
    int fractionCount = 0;
    if (*stop == '.') {
        fractionCount = DigitRun(stop + 1);
        stop += 1 + fractionCount;
    }
    const int count = wholeCount + fractionCount;
    const char next = *stop;
    const bool ends = next == kDelimiter || next == '\n' || (next == '\r' && stop[1] == '\n');
    if (ends && count > 0 && count <= 15) {
        const std::uint64_t digits = Digits16(whole, wholeCount) * kIntegerPowers[fractionCount] +
                                     Digits16(whole + wholeCount + 1, fractionCount);
        // Whole numbers (dates) need no division.
        double magnitude = static_cast<double>(digits);
        if (fractionCount > 0)
            magnitude /= kExactPowers[fractionCount];
        value = negative ? -magnitude : magnitude;
        return stop + (next == '\r');
    }
    stop = FieldStop(at);
    const char* text = stop;
    if (*stop == '\n' && text > at && text[-1] == '\r')
        --text;
    // A CR that ends no line: rows of another line-end style ran into this one.
    if (std::memchr(at, '\r', static_cast<std::size_t>(text - at)) != nullptr)
        loneCr = true;
    value = ParseValue(std::string_view(at, static_cast<std::size_t>(text - at)));
    return stop;
}

// Where the field skipped at `at` ends, as FieldStop, at the LF of a CR LF; a CR that ends no
// line is noted.
inline const char* SkipField(const char* at, bool& loneCr) {
    for (;;) {
        const std::uint64_t bytes = Load8(at);
        const std::uint64_t found =
            BytesEqual(bytes, kDelimiter) | BytesEqual(bytes, '\n') | BytesEqual(bytes, '\r');
        if (found != 0) {
            const char* stop = at + (std::countr_zero(found) >> 3);
            if (*stop != '\r')
                return stop;
            if (stop[1] == '\n')
                return stop + 1;
            loneCr = true;
            at = stop + 1;
            continue;
        }
        at += 8;
    }
}

// Whether [from, to) holds a CR that ends no line (one just before `to`, an LF, does).
inline bool HoldsLoneCr(const char* from, const char* to) {
    if (to > from && to[-1] == '\r')
        --to;
    return std::memchr(from, '\r', static_cast<std::size_t>(to - from)) != nullptr;
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Makes the columns' pages resident a little ahead of the rows being read, on another CPU: fresh
// pages must be cleared by the kernel (and on a virtual machine often fetched back from its host),
// which costs about as much as reading the text, so the two overlap instead of adding up. The
// pages are made resident without being written, so the reader's values are never touched.
class PagesAhead {
public:
    PagesAhead() = default;
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;
    ~PagesAhead() { Stop(); }

    // Worth a thread only with another CPU to run it and columns of some size.
    static bool Worthwhile(std::size_t columns, int room) {
        if (static_cast<std::uint64_t>(room) * columns * sizeof(double) < kMinBytes)
            return false;
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        return ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1;
    }

    // Follows the rows of `columns` from `resident` (at least `stored`, the rows read) up to
    // `room` (at most their count). The blocks must stay where they are until Stop().
    void Start(const std::vector<DynArray<double>*>& columns, int stored, int resident, int room) {
        Stop();
        items_.clear();
        for (DynArray<double>* column : columns)
            items_.push_back(column->Items);
        room_ = room;
        stop_.store(false, std::memory_order_relaxed);
        progress_.store(stored, std::memory_order_relaxed);
        try {
            thread_ = std::thread([this, resident] { Run(resident); });
        } catch (const std::system_error&) {
            // No thread: the reader makes its pages resident itself.
        }
    }

    // The rows read so far. Only a new step is told: the helper works by steps, and waking it
    // for every batch of lines would cost more than the pages it makes.
    void Progress(int stored) {
        if (!thread_.joinable() ||
            stored / kStep == progress_.load(std::memory_order_relaxed) / kStep)
            return;
        progress_.store(stored, std::memory_order_release);
        progress_.notify_one();
    }

    void Stop() {
        if (!thread_.joinable())
            return;
        stop_.store(true, std::memory_order_release);
        progress_.fetch_add(1, std::memory_order_release); // wakes a wait on the old count
        progress_.notify_one();
        thread_.join();
    }

private:
    static constexpr std::uint64_t kMinBytes = std::uint64_t(8) << 20;
    // Rows per step and how far ahead of the reader the pages go.
    static constexpr int kStep = (2 << 20) / sizeof(double);
    static constexpr int kAhead = 3 * kStep;

    // Steps of a huge page of each column, on their edges (a block starts just past one): the
    // reader's own step, and any it reaches, are left to it, since two threads faulting the same
    // huge page would both clear one and drop one.
    void Run(std::int64_t done) {
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        while (!stop_.load(std::memory_order_acquire)) {
            const int progress = progress_.load(std::memory_order_acquire);
            const std::int64_t from = std::max(done, (progress / kStep + 1) * std::int64_t(kStep));
            if (from >= room_)
                return;
            if (from >= std::int64_t(progress) + kAhead) {
                progress_.wait(progress, std::memory_order_acquire);
                continue;
            }
            const std::int64_t next = std::min<std::int64_t>(room_, from + kStep);
            for (double* items : items_) {
                if (progress_.load(std::memory_order_acquire) >= from)
                    break;
                // Whole pages inside the block only, the steps' edges rounded down so that they
                // tile it.
                const auto first = reinterpret_cast<std::uintptr_t>(items);
                const std::uintptr_t low = (first + page - 1) & ~(page - 1);
                const std::uintptr_t high = (first + sizeof(double) * room_) & ~(page - 1);
                const std::uintptr_t start =
                    std::max(low, (first + sizeof(double) * from) & ~(page - 1));
                const std::uintptr_t stop =
                    std::min(high, (first + sizeof(double) * next) & ~(page - 1));
                if (start < stop && ::madvise(reinterpret_cast<void*>(start), stop - start,
                                              MADV_POPULATE_WRITE) != 0)
                    return; // not supported here: the reader does it all
            }
            done = next;
        }
    }

    std::vector<double*> items_;
    int room_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> progress_{0};
    std::thread thread_;
};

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
    auto rounded =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 15);
    if (rounded.ec != std::errc())
        return false;
    const char* mark = static_cast<const char*>(std::memchr(buffer, 'e', rounded.ptr - buffer));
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
        std::size_t fifteenth = digits.find('.') + 15;
        if (fifteenth < digits.size() && digits[fifteenth] == '5' &&
            digits.find_first_not_of('0', fifteenth + 1) == std::string_view::npos)
            return false;
    }
    auto digitsEnd =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    if (digitsEnd.ec != std::errc())
        return false;
    std::string_view text(buffer, static_cast<std::size_t>(digitsEnd.ptr - buffer));
    const std::size_t e = text.find('e');
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(),
                    exponent);
    if (exponent < -4 || exponent > 14)
        return false;
    bool negative = text.front() == '-';
    std::string_view mantissa = text.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    char digits[16];
    int count = 0;
    for (char c : mantissa)
        if (c != '.')
            digits[count++] = c;
    while (count > 0 && digits[count - 1] == '0')
        --count;
    if (negative)
        out += '-';
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, static_cast<std::size_t>(count));
        return true;
    }
    const int integerDigits = exponent + 1;
    for (int i = 0; i < integerDigits; ++i)
        out += i < count ? digits[i] : '0';
    if (count > integerDigits) {
        out += '.';
        out.append(digits + integerDigits, static_cast<std::size_t>(count - integerDigits));
    }
    return true;
}

} // namespace

std::string QuoteDataColumnName(int account, const std::string& secCode, bool offer, int rank) {
    std::string name = "<" + std::to_string(account) + "_" + secCode + (offer ? "_OFFER" : "_BID");
    if (rank > 1)
        name += "_" + std::to_string(rank);
    return name + ">";
}

void AppendQuoteDataValue(std::string& out, double value) {
    if (value == MissingValue || std::isnan(value)) {
        out += MissingValueText;
        return;
    }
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
    loaded.assign(legs.size(), false);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return QuoteDataStatus::NotFound;
    // A device, a pipe or a folder would hang the reader or feed it without end.
    if (!S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) > kMaxQuoteDataFileBytes)
        return QuoteDataStatus::Failed;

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
    // The blocks of the data replaced are kept aside for the columns loaded again: a reload then
    // writes into pages already made, not into fresh ones the kernel must clear first.
    std::vector<DynArray<double>> replaced(targets.size());
    for (std::size_t t = 0; t < targets.size(); ++t)
        replaced[t] = std::move(*targets[t]);
    if (!bid || !offer)
        return QuoteDataStatus::Failed;

    try {
        TextStream stream(path.c_str());
        if (!stream.IsOpen())
            return QuoteDataStatus::Failed;
        std::string_view headerLine;
        if (!stream.NextLine(headerLine))
            return QuoteDataStatus::Failed;
        const std::string decoded = DecodeText(headerLine);
        const std::vector<std::string_view> header = SplitHeader(decoded);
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
        if (std::find(std::begin(fixed), std::end(fixed), -1) != std::end(fixed))
            return QuoteDataStatus::Failed;
        want(fixed[0], &set.Dates);
        want(fixed[1], &set.Times);
        want(fixed[2], &bid->Data);
        want(fixed[3], &offer->Data);
        for (std::size_t i = 0; i < legs.size(); ++i) {
            const QuoteDataLeg& leg = legs[i];
            if (!leg.Bid || !leg.Offer)
                continue;
            int bidField = columnOf(QuoteDataColumnName(leg.Account, leg.SecCode, false, leg.Rank));
            int offerField =
                columnOf(QuoteDataColumnName(leg.Account, leg.SecCode, true, leg.Rank));
            // Two legs with the same key share their columns: the first one takes them.
            if (bidField < 0 || offerField < 0 || map[bidField] || map[offerField])
                continue;
            want(bidField, &leg.Bid->Data);
            want(offerField, &leg.Offer->Data);
            loaded[i] = true;
        }

        // Each column loaded keeps its old block; the others' go now.
        std::vector<DynArray<double>> reused(columns.size());
        for (std::size_t t = 0; t < targets.size(); ++t) {
            auto column = std::find(columns.begin(), columns.end(), targets[t]);
            if (column != columns.end())
                reused[static_cast<std::size_t>(column - columns.begin())] = std::move(replaced[t]);
        }
        replaced.clear();

        // The room is sized from the rows read so far against the bytes they took, so blank
        // lines or a short start never reserve for rows the file cannot hold; pages of it never
        // written are never made resident, and the count is cut to the rows read at the end.
        int stored = 0;
        int room = 0;
        PagesAhead ahead;
        auto grow = [&]() -> bool {
            ahead.Stop(); // the blocks may move
            double wanted = room * 1.5 + 1024;
            double expected = 0; // the rows the file likely holds, without the margin
            const std::uint64_t consumed = stream.Consumed();
            if (stored > 0 && consumed > 0 && stream.Size() > consumed) {
                const double rowsPerByte =
                    static_cast<double>(stored) / static_cast<double>(consumed);
                const double rest = static_cast<double>(stream.Size() - consumed);
                expected = stored + rest * rowsPerByte;
                wanted = std::max(wanted, expected * 1.1 - stored * 0.1);
            }
            const int next = static_cast<int>(std::min(wanted, 2147483647.0));
            int resident = next; // rows whose pages every column has already
            try {
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    DynArray<double>* column = columns[c];
                    // The old block takes the rows read once the room is near its size, so it
                    // is kept, or grown in place, rather than given back.
                    DynArray<double>& old = reused[c];
                    if (old.Count >= stored && static_cast<std::int64_t>(next) * 4 >= old.Count &&
                        old.Count > column->Count) {
                        if (stored > 0)
                            std::memcpy(old.Items, column->Items, sizeof(double) * stored);
                        *column = std::move(old);
                    }
                    resident = std::min(resident, std::max(stored, column->Count));
                    column->SetCount(next);
                }
            } catch (const std::bad_alloc&) {
                return false; // the rows read so far stay
            }
            room = next;
            // Pages ahead only for the rows sure to come: the estimate is taken from the first
            // rows, often shorter than the rest (early times have fewer digits), and a page
            // made ahead is a huge page of every column; the reader makes its own past that.
            const int likely = static_cast<int>(std::min<double>(room, expected * 0.9));
            if (resident < likely && PagesAhead::Worthwhile(columns.size(), likely - resident))
                ahead.Start(columns, stored, resident, likely);
            return true;
        };

        // Where each field up to the last one wanted goes in the row being read; null for the
        // fields skipped.
        std::vector<double*> row(static_cast<std::size_t>(lastField) + 1, nullptr);
        auto place = [&] {
            for (int f = 0; f <= lastField; ++f)
                row[f] = map[f] ? map[f]->Items : nullptr;
        };

        // Each row is read in one pass, its fields straight into the columns, its end found on
        // the way.
        QuoteDataStatus status = QuoteDataStatus::Loaded;
        const char* begin = nullptr;
        const char* end = nullptr;
        bool reading = true;
        while (reading && stream.Lines(begin, end)) {
            const char* at = begin;
            while (at < end) {
                if (*at == '\n' || (*at == '\r' && at[1] == '\n')) {
                    at += *at == '\n' ? 1 : 2; // a blank line
                    continue;
                }
                if (stored == 0x7fffffff) {
                    reading = false;
                    break;
                }
                if (stored == room) {
                    stream.Consume(at);
                    if (!grow()) {
                        status = QuoteDataStatus::Failed;
                        reading = false;
                        break;
                    }
                    place();
                }
                int field = 0;
                bool loneCr = false;
                for (;;) {
                    double* column = row[field];
                    at = column ? ScanValue(at, column[stored], loneCr) : SkipField(at, loneCr);
                    if (*at == '\n')
                        break;
                    if (field == lastField) {
                        const char* rest = at;
                        at = static_cast<const char*>(
                            std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
                        loneCr = loneCr || HoldsLoneCr(rest, at);
                        break;
                    }
                    ++field;
                    ++at;
                }
                // A short line, or one holding more lines behind a CR that ends no line: the
                // rows would be read only in part.
                if (field < lastField || loneCr) {
                    status = QuoteDataStatus::Failed;
                    reading = false;
                    break;
                }
                ++at;
                ++stored;
            }
            stream.Consume(at);
            ahead.Progress(stored);
        }
        ahead.Stop();
        // A read error keeps the lines before it, as a short line does.
        if (stream.Failed())
            status = QuoteDataStatus::Failed;
        for (DynArray<double>* column : columns)
            column->SetCount(stored); // a shrink never throws
        return status;
    } catch (const std::bad_alloc&) {
        EmptyTargets(targets);
        return QuoteDataStatus::Failed;
    }
}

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
        line += QuoteDataColumnName(leg.Account, leg.SecCode, false, leg.Rank);
        line += kDelimiter;
        line += QuoteDataColumnName(leg.Account, leg.SecCode, true, leg.Rank);
        columns.push_back(leg.Bid ? &leg.Bid->Data : nullptr);
        columns.push_back(leg.Offer ? &leg.Offer->Data : nullptr);
    }
    line += "\r\n";

    // Points are counted on the spread bid; a shorter column gives the missing value past its end
    // rather than being read beyond it.
    const std::int64_t points = bid ? bid->Data.Count : 0;
    const std::int64_t first = std::max<std::int64_t>(0, points - maxDataSize);

    try {
        AtomicFileWriter file(path);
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
            if (!file.Write(line))
                break;
        }
        return file.Commit();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace kalvoris
