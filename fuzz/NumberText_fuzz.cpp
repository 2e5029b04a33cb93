// Number, date and time texts from outside: the tolerant real parser, the int parser, the date
// and time text parsers, and the formatters and code splitters on any double.
#include "core/base/DateCodes.h"
#include "core/base/NumberText.h"
#include "platform/text/DateTimeText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace kalvoris;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    FormatSettings settings;
    // The mode bits choose the settings: bit 0 sets a comma decimal separator, bit 1 a slash date
    // separator and bit 2 the m/d/yyyy short date. Mode 5, for example, gives ',', '.' and
    // m/d/yyyy.
    settings.DecimalSeparator = (mode & 1) ? ',' : '.';
    settings.DateSeparator = (mode & 2) ? '/' : '.';
    settings.ShortDateFormat = (mode & 4) ? "m/d/yyyy" : "dd/mm/yyyy";
    // Set as current first, so the calls below that take no settings still see the chosen
    // separators.
    SetCurrentFormatSettings(settings);

    double value = 0;
    if (TryStrToFloatAnySep(text, value)) {
        if (!std::isfinite(value))
            std::abort();
        // What we write must read back.
        double back = 0;
        // Round trip: any finite value read must read back from its own written text.
        if (!TryStrToFloatAnySep(FloatToStrOrNone(value), back))
            std::abort();
    }
    StrToFloatOrNone(text, 0);
    int integer = 0;
    TryTextToInt(text, integer);
    DateTextToCode(text);
    TimeTextToCode(text);

    // The first eight text bytes become a raw double, so NaN, infinities and huge values reach the
    // splitters and formatters.
    if (text.size() >= sizeof(double)) {
        double raw = 0;
        std::memcpy(&raw, text.data(), sizeof raw);
        int a = 0, b = 0, c = 0, d = 0;
        SplitTimeCodeMs(raw, a, b, c, d);
        DateToCode(raw);
        TimeToCodeMs(raw);
        FormatDateTime("c zzz", raw, settings);
        // Both values run from -4 to 27, so negative values are tried too. Mode 42 gives precision
        // 5-4=1 and digits 10-4=6.
        const int precision = static_cast<int>(mode >> 3) - 4;
        const int digits = static_cast<int>(mode & 0x1F) - 4;
        for (FloatFormat format : {ffGeneral, ffExponent, ffFixed, ffNumber})
            FloatToText(raw, format, precision, digits, settings);
        std::string general = FloatToStrOrNone(raw);
        if (std::isfinite(raw) && raw != MissingValue && !TryStrToFloatAnySep(general, value))
            std::abort();
        // Only values in (0, 1e9) are cast; a cast to int from outside int's range is undefined.
        int date = static_cast<int>(raw > 0 && raw < 1e9 ? raw : 0);
        double time = raw;
        // The hour shift runs from -128 to 127.
        ShiftCodesHours(static_cast<int>(mode) - 128, date, time);
    }
    return 0;
}
