/*
 * Implements the script language's 60 built-in functions and fills the host's table with them.
 * Each built-in gets the ScriptThread as its context word, reads all its arguments through
 * ReadArguments and only then computes. While a test runs (ScriptTestMode 1), market, bar and
 * trading calls go to the thread's Tester; otherwise they go to its Market, or through Call to the
 * thread's Sync routines, with inputs and results passed in the thread's fields. Reads of the
 * series and of tester state happen under SeriesLock. Text functions count UTF-8 characters rather
 * than bytes, and many built-ins answer Null for input they cannot use.
 */
#include "script/ScriptBuiltins.h"

#include "core/base/DateCodes.h"
#include "core/base/NumberText.h"
#include "core/series/TMultiTimeSerie.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/structure/SharedLocks.h"
#include "platform/text/DateTime.h"
#include "platform/text/DateTimeText.h"
#include "script/ScriptMarket.h"
#include "script/ScriptTester.h"
#include "script/ScriptThread.h"
#include "script/TCInterp.h"
#include "script/TVariantList.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace kalvoris {

namespace {

// The context word is the ScriptThread that FillBuiltinFunctionTable stored in every entry.
ScriptThread& Thread(void* context) {
    return *static_cast<ScriptThread*>(context);
}

bool Testing(const ScriptThread& t) {
    return t.Locks.ScriptTestMode.load() == 1;
}

// Bars are indexed from 0; in a test, the tester's current index replaces the thread's own bar
// counter.
int CurrentBar(const ScriptThread& t) {
    return Testing(t) ? t.Tester.CurrentIndex() : t.CurrentBar;
}

// The argument protocol for a fixed number of arguments.
template <class... V> void ReadArguments(ScriptThread& t, V&... values) {
    // The comma fold calls NextArgument once per value, left to right, so the values take the
    // arguments in script order; with no values the list is still opened and closed.
    t.Interp.OpenArguments();
    (t.Interp.NextArgument(values), ...);
    t.Interp.CloseArguments();
}

// A text read as a date and time in the system formats: the date, optionally followed by a
// blank and the time.
std::optional<TDateTime> ParseDateTime(const std::string& text, bool wantDate, bool wantTime) {
    const FormatSettings& settings = CurrentFormatSettings();
    TDateTime date = 0, time = 0;
    if (wantDate && wantTime) {
        const std::size_t blank = text.find(' ');
        // Without a blank the whole text is read as a date alone, at midnight.
        if (blank == std::string::npos)
            return TryStrToDate(text, date, settings) ? std::optional(date) : std::nullopt;
        if (!TryStrToDate(std::string_view(text).substr(0, blank), date, settings) ||
            !TryStrToTime(std::string_view(text).substr(blank + 1), time, settings))
            return std::nullopt;
        // Negative day numbers carry the time away from zero: day -1 with 0.25 of a day gives
        // -1.25, not -0.75.
        return date < 0 ? date - time : date + time;
    }
    if (wantDate)
        return TryStrToDate(text, date, settings) ? std::optional(date) : std::nullopt;
    return TryStrToTime(text, time, settings) ? std::optional(time) : std::nullopt;
}

// The date-time cast: a number as it stands, a text as a number or a date and time.
TDateTime ToDateTime(const Variant& v) {
    if (v.isText()) {
        Variant number;
        // Numbers are tried first, so a text such as "45000.5" is taken as a day number and is
        // never parsed as a date.
        if (Variant::parseNumber(v.textValue(), number))
            return number.toReal();
        if (auto parsed = ParseDateTime(v.textValue(), true, true))
            return *parsed;
        // Neither the number form nor the date form fits; the text-output and date-part built-ins
        // do not catch this, so the error leaves the built-in.
        throw VariantError("not a date");
    }
    return v.toReal();
}

Variant Real(double value) {
    return Variant::fromReal(value);
}
Variant Integer(int value) {
    return Variant::fromInteger(value);
}

// The date-time of the axis point at index; Null when the date is missing or the codes do not
// form a date-time (a missing time is midnight). Caller holds SeriesLock.
Variant PointTime(const TTimeSeriesSet& series, int index) {
    if (index < 0 || index >= series.Dates.Count)
        return Variant::null();
    const double date = series.Dates.Items[index];
    // The date is a YYYYMMDD code, so anything outside 0 .. 99999999 cannot be one.
    if (date == MissingValue || !std::isfinite(date) || date < 0 || date > 99999999)
        return Variant::null();
    // A time axis shorter than the date axis, or a missing time, counts as midnight.
    double time = index < series.Times.Count ? series.Times.Items[index] : MissingValue;
    if (time == MissingValue)
        time = 0;
    // A throw from CodeToDate or CodeMsToTime, for codes that form no real date or time, makes the
    // point Null.
    try {
        const TDateTime day = CodeToDate(static_cast<int>(date));
        const TDateTime clock = CodeMsToTime(time);
        return Real(day < 0 ? day - clock : day + clock);
    } catch (...) {
        return Variant::null();
    }
}

// back counts bars before the current one: with current bar 10, back 3 reads index 7, while back
// 11 or -1 gives Null.
Variant SerieValue(ScriptThread& t, const TTimeSerie* serie, int back) {
    const int current = CurrentBar(t);
    if (!serie || back < 0 || back > current)
        return Variant::null();
    std::lock_guard lock(t.Locks.SeriesLock);
    const double value = serie->ValueAt(current - back);
    return value == MissingValue ? Variant::null() : Real(value);
}

// ---- conversions, dates and times

void BiToInt(Variant& result, void* context) {
    Variant v;
    ReadArguments(Thread(context), v);
    // A value that toInteger cannot convert gives Null instead of an error.
    try {
        result = Integer(v.toInteger());
    } catch (const std::exception&) {
        result = Variant::null();
    }
}

void BiToFloat(Variant& result, void* context) {
    Variant v;
    ReadArguments(Thread(context), v);
    try {
        result = Real(v.toReal());
    } catch (const std::exception&) {
        result = Variant::null();
    }
}

void BiToStr(Variant& result, void* context) {
    Variant v;
    ReadArguments(Thread(context), v);
    // Null becomes the text "null"; the same spelling stands in for a Null name or text throughout
    // the built-ins below.
    result = Variant::fromText(v.isNull() ? "null" : v.toText());
}

void BiDateTimeText(Variant& result, void* context) {
    Variant v;
    ReadArguments(Thread(context), v);
    result = Variant::fromText(DateTimeToStr(ToDateTime(v)));
}

void BiDateText(Variant& result, void* context) {
    Variant v;
    ReadArguments(Thread(context), v);
    result = Variant::fromText(DateToStr(ToDateTime(v)));
}

void BiTimeText(Variant& result, void* context) {
    Variant v;
    ReadArguments(Thread(context), v);
    result = Variant::fromText(TimeToStr(ToDateTime(v)));
}

// One template serves texttodatetime, texttodate and texttotime; a text that does not parse gives
// Null rather than an error.
template <bool WantDate, bool WantTime> void BiTextTo(Variant& result, void* context) {
    Variant v;
    ReadArguments(Thread(context), v);
    result = Variant::null();
    try {
        if (auto parsed = ParseDateTime(v.toText(), WantDate, WantTime))
            result = Real(*parsed);
    } catch (const std::exception&) {
    }
}

enum class DatePart { Day, Month, Year, Hour, Minute, Second, MilliSecond };

template <DatePart Part> void BiDatePart(Variant& result, void* context) {
    Variant v;
    ReadArguments(Thread(context), v);
    const TDateTime d = ToDateTime(v);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    // Both the date and the time are decoded whatever Part asks for, so a value that fails either
    // decode throws even for day or hour.
    if (!DecodeDate(d, year, month, day) || !DecodeTime(d, hour, minute, second, ms))
        throw VariantError("no date");
    switch (Part) {
    case DatePart::Day:
        result = Integer(day);
        return;
    case DatePart::Month:
        result = Integer(month);
        return;
    case DatePart::Year:
        result = Integer(year);
        return;
    case DatePart::Hour:
        result = Integer(hour);
        return;
    case DatePart::Minute:
        result = Integer(minute);
        return;
    case DatePart::Second:
        result = Integer(second);
        return;
    case DatePart::MilliSecond:
        result = Integer(ms);
        return;
    }
}

void BiDayOfWeek(Variant& result, void* context) {
    Variant v;
    ReadArguments(Thread(context), v);
    const TDateTime d = ToDateTime(v);
    int year = 0, month = 0, day = 0;
    if (!DecodeDate(d, year, month, day))
        throw VariantError("no date");
    // 30 December 1899, day 0, was a Saturday.
    const std::int64_t days = DaysFromCivil(year, month, day);
    // Adding 5 puts Saturday, day 0, at 5; the second % 7 + 7 keeps dates before day 0 in 0 .. 6;
    // the + 1 then numbers Monday 1 through Sunday 7, with Saturday 6.
    result = Integer(static_cast<int>(((days + 5) % 7 + 7) % 7) + 1);
}

// ---- global variables

void BiGetGlobal(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant name;
    ReadArguments(t, name);
    result = t.Globals.GetVariable(name.isNull() ? "null" : name.toText());
}

void BiSetGlobal(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant name, value;
    ReadArguments(t, name, value);
    t.Globals.SetVariable(name.isNull() ? "null" : name.toText(), value);
    // setglobal always answers 0.
    result = Integer(0);
}

// ---- maths

template <double (*F)(double)> void BiRealOf(Variant& result, void* context) {
    Variant v;
    ReadArguments(Thread(context), v);
    result = Real(F(v.toReal()));
}

// These wrappers give BiRealOf plain function addresses; taking the address of an overloaded
// standard function such as std::fabs is ambiguous and not permitted by the standard.
double AbsOf(double x) {
    return std::fabs(x);
}
double CeilOf(double x) {
    return std::ceil(x);
}
double FloorOf(double x) {
    return std::floor(x);
}

void BiSign(Variant& result, void* context) {
    Variant v;
    ReadArguments(Thread(context), v);
    const double x = v.toReal();
    // NaN compares false both ways and so yields 0.
    result = Integer(x > 0 ? 1 : x < 0 ? -1 : 0);
}

void BiMin(Variant& result, void* context) {
    Variant a, b;
    ReadArguments(Thread(context), a, b);
    const double x = a.toReal(), y = b.toReal();
    result = Real(x >= y ? y : x);
}

void BiMax(Variant& result, void* context) {
    Variant a, b;
    ReadArguments(Thread(context), a, b);
    const double x = a.toReal(), y = b.toReal();
    result = Real(x > y ? x : y);
}

void BiPower(Variant& result, void* context) {
    Variant a, b;
    ReadArguments(Thread(context), a, b);
    // Null is the default: a conversion error or a non-finite result, such as power(-8, 0.5) or an
    // overflow, leaves it in place.
    result = Variant::null();
    try {
        const double value = std::pow(a.toReal(), b.toReal());
        if (std::isfinite(value))
            result = Real(value);
    } catch (const std::exception&) {
    }
}

void BiSqrt(Variant& result, void* context) {
    Variant v;
    ReadArguments(Thread(context), v);
    result = Variant::null();
    try {
        const double x = v.toReal();
        // Negative input leaves Null; sqrt(0) is 0.
        if (x >= 0)
            result = Real(std::sqrt(x));
    } catch (const std::exception&) {
    }
}

// ---- market data

template <bool Bid> void BiSpreadPrice(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    ReadArguments(t);
    // In a test the tester's current bid and ask answer; live, the market's spread bid and offer
    // answer.
    if (Testing(t)) {
        std::lock_guard lock(t.Locks.SeriesLock);
        result = Real(Bid ? t.Tester.CurrentBid() : t.Tester.CurrentAsk());
        return;
    }
    if (!t.Market) {
        // Without a market the answer is the MissingValue number, not Null.
        result = Real(MissingValue);
        return;
    }
    result = Real(Bid ? t.Market->SpreadBid() : t.Market->SpreadOffer());
}

// The leg of an address: a security code and an account, or a side and an index; -1 for none.
int AddressedLeg(ScriptThread& t, const Variant& first, const Variant& second) {
    // Every leg lookup needs the market, so -1 also stands for no market; callers test leg < 0
    // before touching t.Market.
    if (!t.Market)
        return -1;
    // A text first argument is a security code, looked up together with the account; any other
    // first argument is a side, used with an index.
    if (first.isText())
        return t.Market->FindLeg(first.textValue(), second.toInteger());
    return t.Market->GetLeg(first.toInteger(), second.toInteger());
}

// Finds the series called name (Bid or Offer) in the leg's group. The caller holds SeriesLock and
// got leg from AddressedLeg, so t.Market is set.
TTimeSerie* LegSerie(ScriptThread& t, int leg, const char* name) {
    TMultiTimeSerie* group = t.Market->LegSeries(leg);
    if (!group)
        return nullptr;
    for (int i = 0; i < group->Series.Count; ++i)
        if (group->Series.Items[i] && group->Series.Items[i]->Name == name)
            return group->Series.Items[i];
    return nullptr;
}

template <bool Bid> void BiLegPrice(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant first, second;
    ReadArguments(t, first, second);
    const int leg = AddressedLeg(t, first, second);
    result = Variant::null();
    if (leg < 0)
        return;
    // Live prices come from the market's current quote as they stand. In a test, the leg's Bid or
    // Offer series is read at the tester's current index, and a missing value stays Null.
    if (!Testing(t)) {
        const ScriptMarket::LegQuote quote = t.Market->Quote(leg);
        result = Real(Bid ? quote.Bid : quote.Offer);
        return;
    }
    std::lock_guard lock(t.Locks.SeriesLock);
    const TTimeSerie* serie = LegSerie(t, leg, Bid ? "Bid" : "Offer");
    const double value = serie ? serie->ValueAt(t.Tester.CurrentIndex()) : MissingValue;
    if (value != MissingValue)
        result = Real(value);
}

void BiLegTime(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant first, second;
    ReadArguments(t, first, second);
    result = Variant::null();
    try {
        const int leg = AddressedLeg(t, first, second);
        if (leg < 0)
            return;
        if (!Testing(t)) {
            result = Real(t.Market->Quote(leg).QuoteTime);
            return;
        }
        std::lock_guard lock(t.Locks.SeriesLock);
        const TTimeSerie* bid = LegSerie(t, leg, "Bid");
        const TTimeSerie* offer = LegSerie(t, leg, "Offer");
        const int c = t.Tester.CurrentIndex();
        // Without both series, or before the first point, the time stays Null.
        if (!bid || !offer || c < 0)
            return;
        // The latest earlier point whose bid or offer differs from the current one.
        int j = c;
        // Example: bids 1.1, 1.2, 1.2 at indices 3, 4, 5, with the offer unchanged and c = 5, stop
        // at i = 3 and answer point 3's time; when no earlier point differs, j stays c.
        for (int i = c - 1; i >= 0; --i) {
            if (bid->ValueAt(i) != bid->ValueAt(c) || offer->ValueAt(i) != offer->ValueAt(c)) {
                j = i;
                break;
            }
        }
        result = PointTime(t.Series, j);
    } catch (const std::exception&) {
        result = Variant::null();
    }
}

void BiBarCount(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    ReadArguments(t);
    // Bars are indexed from 0, so a current bar of 9 means 10 bars.
    result = Integer(CurrentBar(t) + 1);
}

void BiSerieValue(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant name, back;
    ReadArguments(t, name, back);
    const std::string serieName = name.isNull() ? "null" : name.toText();
    const int k = back.toInteger();
    TTimeSerie* serie = nullptr;
    {
        // The braces release SeriesLock after the lookup and before SerieValue, which takes the
        // lock again.
        std::lock_guard lock(t.Locks.SeriesLock);
        serie = t.Series.FindSerie(serieName);
    }
    result = SerieValue(t, serie, k);
}

template <bool Bid> void BiLegPriceAt(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant first, second, back;
    ReadArguments(t, first, second, back);
    const int leg = AddressedLeg(t, first, second);
    const int k = back.toInteger();
    result = Variant::null();
    if (leg < 0)
        return;
    // Unlike legbid, this reads the leg's series both live and in a test, k bars back from the
    // current bar; the lock again covers only the lookup.
    TTimeSerie* serie = nullptr;
    {
        std::lock_guard lock(t.Locks.SeriesLock);
        serie = LegSerie(t, leg, Bid ? "Bid" : "Offer");
    }
    result = SerieValue(t, serie, k);
}

void BiBarTime(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant back;
    ReadArguments(t, back);
    result = Variant::null();
    try {
        const int k = back.toInteger();
        const int current = CurrentBar(t);
        // An out-of-range back leaves Null: back 0 is the current bar and back equal to current is
        // the first bar.
        if (k < 0 || k > current)
            return;
        std::lock_guard lock(t.Locks.SeriesLock);
        result = PointTime(t.Series, current - k);
    } catch (const std::exception&) {
        result = Variant::null();
    }
}

void BiBarIndex(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant back;
    ReadArguments(t, back);
    // There is no range check here: current 5 with back 8 gives -3. Widening to 64 bits before
    // subtracting keeps extreme back values from overflowing.
    result = Variant::fromWide(static_cast<std::int64_t>(CurrentBar(t)) - back.toInteger());
}

void BiBarIndexOf(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant back;
    ReadArguments(t, back);
    const Variant current = Integer(CurrentBar(t));
    const Variant zero = Integer(0);
    // The comparisons are made as Variants, so back keeps its own type; Null, negative or beyond
    // the current bar gives Null, otherwise Variant::subtract gives current - back.
    if (back.isNull() || Variant::less(back, zero) || Variant::less(current, back)) {
        result = Variant::null();
        return;
    }
    result = Variant::subtract(current, back);
}

void BiBarsBackTo(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant d;
    ReadArguments(t, d);
    const TDateTime when = ToDateTime(d);
    const int current = CurrentBar(t);
    int j = -1;
    {
        std::lock_guard lock(t.Locks.SeriesLock);
        // The date-time is split into the YYYYMMDD date code and the millisecond time code that
        // the axis stores.
        j = t.Series.FindTimeIndex(DateToCode(when), TimeToCodeMs(when), current);
    }
    // A point found at index 7 with current bar 10 is 3 bars back; not found, or later than the
    // current bar, gives Null.
    result = j < 0 || j > current ? Variant::null() : Integer(current - j);
}

// ---- positions and trading

enum class Quantity { Balanced, Unbalanced, Trade, Max };

template <Quantity Q> void BiQuantity(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    ReadArguments(t);
    // In a test only the balanced and maximum quantities come from the tester and the unbalanced
    // quantity is always 0; the trade quantity falls through to the market, as it does live.
    if (Testing(t) && Q == Quantity::Balanced) {
        std::lock_guard lock(t.Locks.SeriesLock);
        result = Integer(t.Tester.Position());
        return;
    }
    if (Testing(t) && Q == Quantity::Unbalanced) {
        result = Integer(0);
        return;
    }
    // A test trades within its own maximum, which setmaxquantity changes.
    if (Testing(t) && Q == Quantity::Max) {
        std::lock_guard lock(t.Locks.SeriesLock);
        result = Integer(t.Tester.MaxPosition());
        return;
    }
    // Outside a test with no market, every quantity is Null.
    if (!t.Market) {
        result = Variant::null();
        return;
    }
    switch (Q) {
    case Quantity::Balanced:
        result = Integer(t.Market->BalancedQuantity());
        return;
    case Quantity::Unbalanced:
        result = Integer(t.Market->UnbalancedQuantity());
        return;
    case Quantity::Trade:
        result = Integer(t.Market->TradeQuantity());
        return;
    case Quantity::Max:
        result = Integer(t.Market->MaxQuantity());
        return;
    }
}

void BiSetMaxQuantity(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant v;
    ReadArguments(t, v);
    const int n = v.toInteger();
    result = Integer(0);
    // A zero or negative maximum changes nothing; the answer is 0 either way.
    if (n <= 0)
        return;
    if (Testing(t)) {
        // A test changes its own maximum position, never the project's.
        std::lock_guard lock(t.Locks.SeriesLock);
        t.Tester.SetMaxPosition(n);
        return;
    }
    if (!t.Market)
        return;
    t.Market->SetMaxQuantity(n);
    // After a live change the trade panel is refreshed through the thread's Call.
    t.Call(&ScriptThread::SyncUpdateTradePanel);
}

void SpreadCommand(ScriptThread& t, int type, int units) {
    // The sign of type picks the order: above 0 buys units, below 0 sells, and 0 closes the
    // position, with units unused.
    if (Testing(t)) {
        std::lock_guard lock(t.Locks.SeriesLock);
        if (type > 0)
            t.Tester.Buy(units);
        else if (type < 0)
            t.Tester.Sell(units);
        else
            t.Tester.ClosePosition();
        return;
    }
    // Live, the command travels in the thread's Command and Units fields, which are set before
    // Call runs SyncSpreadCommand.
    t.Command = type;
    t.Units = units;
    t.Call(&ScriptThread::SyncSpreadCommand);
}

// buyspread is BiTrade<1> and sellspread is BiTrade<-1>; the units argument goes through as given.
template <int Type> void BiTrade(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant v;
    ReadArguments(t, v);
    SpreadCommand(t, Type, v.toInteger());
    result = Integer(0);
}

void BiCloseSpread(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    ReadArguments(t);
    SpreadCommand(t, 0, 0);
    result = Integer(0);
}

// ---- messages

template <void (ScriptThread::*Routine)()> void BiMessage(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant v;
    ReadArguments(t, v);
    // print and alert share this code; the text is set in Message before the routine runs.
    t.Message = v.isNull() ? "null" : v.toText();
    t.Call(Routine);
    result = Integer(0);
}

// ---- text files

void BiClearFile(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant file;
    ReadArguments(t, file);
    // The file name, line and index go in through the thread's fields; Ok, ReadLineText and
    // LineCount come back the same way after Call.
    t.FileName = file.toText();
    t.Call(&ScriptThread::SyncClearFile);
    // Ok is answered as an integer.
    result = Integer(t.Ok);
}

void BiAppendLine(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant file, line;
    ReadArguments(t, file, line);
    t.FileName = file.toText();
    t.Line = line.isNull() ? "null" : line.toText();
    t.Call(&ScriptThread::SyncAppendLine);
    result = Integer(t.Ok);
}

void BiReadLine(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant file, index;
    ReadArguments(t, file, index);
    t.FileName = file.toText();
    t.LineIndex = index.toInteger();
    t.Call(&ScriptThread::SyncReadLine);
    // A failed read answers Null rather than an empty text.
    result = t.Ok ? Variant::fromText(t.ReadLineText) : Variant::null();
}

void BiLineCount(Variant& result, void* context) {
    ScriptThread& t = Thread(context);
    Variant file;
    ReadArguments(t, file);
    t.FileName = file.toText();
    t.Call(&ScriptThread::SyncLineCount);
    // A failed count answers 0, the same as an empty file.
    result = Integer(t.Ok ? t.LineCount : 0);
}

// ---- time and texts

void BiNow(Variant& result, void* context) {
    ReadArguments(Thread(context));
    result = Real(Now());
}

// Its purpose was never settled: no arguments, Null.
void BiReserved(Variant& result, void* context) {
    // Still reads its empty argument list, like every other built-in.
    ReadArguments(Thread(context));
    result = Variant::null();
}

// Texts are UTF-8; the script counts characters, as it did when every character was one byte.
bool StartsCharacter(char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx and every other byte starts a character, so
    // "é", which is two bytes, counts once.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

std::int64_t CharacterCount(const std::string& text) {
    return std::count_if(text.begin(), text.end(), StartsCharacter);
}

// The byte where the character index places after the one at byte from starts; the text's size
// when it has fewer characters.
std::size_t ByteOfCharacter(const std::string& text, std::int64_t index, std::size_t from = 0) {
    // index is decremented at each character start after the comparison, so index 0 returns the
    // first character start at or after from.
    for (std::size_t at = from; at < text.size(); ++at) {
        if (StartsCharacter(text[at]) && index-- == 0)
            return at;
    }
    return text.size();
}

void BiLength(Variant& result, void* context) {
    Variant s;
    ReadArguments(Thread(context), s);
    // The count is made in 64 bits and returned as a wide integer.
    result = s.isNull() ? Variant::null() : Variant::fromWide(CharacterCount(s.toText()));
}

void BiSubStr(Variant& result, void* context) {
    Variant s, start, count;
    ReadArguments(Thread(context), s, start, count);
    if (s.isNull()) {
        result = Variant::null();
        return;
    }
    const std::string text = s.toText();
    // A negative start or count acts as 0; a start past the end gives an empty text.
    const std::int64_t from = std::max<std::int64_t>(0, start.toInteger());
    const std::int64_t length = std::max<std::int64_t>(0, count.toInteger());
    const std::size_t first = ByteOfCharacter(text, from);
    // For "aéb" (a at byte 0, é at bytes 1-2, b at byte 3), start 1 with count 1 gives first 1 and
    // last 3, which is the text "é".
    const std::size_t last = ByteOfCharacter(text, length, first);
    result = Variant::fromText(text.substr(first, last - first));
}

void BiTrim(Variant& result, void* context) {
    Variant s;
    ReadArguments(Thread(context), s);
    if (s.isNull()) {
        result = Variant::null();
        return;
    }
    const std::string text = s.toText();
    std::size_t first = 0, last = text.size();
    // Bytes up to the blank, control characters included, are trimmed from both ends; every byte
    // of a multi-byte UTF-8 character is 0x80 or above, so those bytes stay.
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    result = Variant::fromText(text.substr(first, last - first));
}

void BiField(Variant& result, void* context) {
    Variant s, index, delimiter;
    ReadArguments(Thread(context), s, index, delimiter);
    if (s.isNull()) {
        result = Variant::null();
        return;
    }
    const std::string text = s.toText();
    const int wanted = index.toInteger();
    // A Null delimiter is the text "null".
    const std::string separator = delimiter.isNull() ? "null" : delimiter.toText();
    result = Variant::null();
    // Fields are numbered from 0; a negative index gives Null.
    if (wanted < 0)
        return;
    std::size_t begin = 0;
    for (int i = 0;; ++i) {
        // An empty separator never splits: field 0 is the whole text and every later index gives
        // Null.
        const std::size_t end = separator.empty() ? std::string::npos : text.find(separator, begin);
        // Example: "a;b;c" with index 1 and ";" gives "b"; index 3 runs out of separators after
        // "c" and stays Null.
        if (i == wanted) {
            result = Variant::fromText(
                text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
            return;
        }
        if (end == std::string::npos)
            return;
        begin = end + separator.size();
    }
}

// The name and procedure of one built-in; the context is added when the table is filled.
struct Slot {
    const char* Name;
    BuiltinFunctionProc Function;
};

// Positions here are the slot numbers of the host's table; all 60 are filled, in this order.
constexpr Slot Slots[BuiltinFunctionCount] = {
    {"toint", BiToInt},
    {"tofloat", BiToFloat},
    {"tostr", BiToStr},
    {"datetimetext", BiDateTimeText},
    {"datetext", BiDateText},
    {"timetext", BiTimeText},
    {"texttodatetime", BiTextTo<true, true>},
    {"texttodate", BiTextTo<true, false>},
    {"texttotime", BiTextTo<false, true>},
    {"day", BiDatePart<DatePart::Day>},
    {"month", BiDatePart<DatePart::Month>},
    {"year", BiDatePart<DatePart::Year>},
    {"hour", BiDatePart<DatePart::Hour>},
    {"minute", BiDatePart<DatePart::Minute>},
    {"second", BiDatePart<DatePart::Second>},
    {"millisecond", BiDatePart<DatePart::MilliSecond>},
    {"dayofweek", BiDayOfWeek},
    {"getglobal", BiGetGlobal},
    {"setglobal", BiSetGlobal},
    {"abs", BiRealOf<AbsOf>},
    {"ceil", BiRealOf<CeilOf>},
    {"floor", BiRealOf<FloorOf>},
    {"sign", BiSign},
    {"min", BiMin},
    {"max", BiMax},
    {"power", BiPower},
    {"sqrt", BiSqrt},
    {"getspreadbid", BiSpreadPrice<true>},
    {"getspreadoffer", BiSpreadPrice<false>},
    {"legbid", BiLegPrice<true>},
    {"legoffer", BiLegPrice<false>},
    {"legtime", BiLegTime},
    {"barcount", BiBarCount},
    {"serievalue", BiSerieValue},
    {"legbidat", BiLegPriceAt<true>},
    {"legofferat", BiLegPriceAt<false>},
    {"bartime", BiBarTime},
    {"barindex", BiBarIndex},
    {"barindexof", BiBarIndexOf},
    {"barsbackto", BiBarsBackTo},
    {"getbalancedquantity", BiQuantity<Quantity::Balanced>},
    {"getunbalancedquantity", BiQuantity<Quantity::Unbalanced>},
    {"gettradequantity", BiQuantity<Quantity::Trade>},
    {"getmaxquantity", BiQuantity<Quantity::Max>},
    {"setmaxquantity", BiSetMaxQuantity},
    {"buyspread", BiTrade<1>},
    {"sellspread", BiTrade<-1>},
    {"closespread", BiCloseSpread},
    {"print", BiMessage<&ScriptThread::SyncLogMessage>},
    {"alert", BiMessage<&ScriptThread::SyncAlert>},
    {"clearfile", BiClearFile},
    {"appendline", BiAppendLine},
    {"readline", BiReadLine},
    {"linecount", BiLineCount},
    {"now", BiNow},
    {"reserved", BiReserved},
    {"length", BiLength},
    {"substr", BiSubStr},
    {"trim", BiTrim},
    {"field", BiField},
};

} // namespace

// Copies every slot with thread as its context and closes the table with the empty entry that ends
// it; every built-in dereferences that thread when called.
void FillBuiltinFunctionTable(BuiltinFunctionTable& table, ScriptThread* thread) {
    for (int i = 0; i < BuiltinFunctionCount; ++i)
        table[i] = {Slots[i].Name, Slots[i].Function, thread};
    table[BuiltinFunctionCount] = {};
}

} // namespace kalvoris
