/*
 * Turns the strategy tester's state and its series axis into what the tester window shows, and
 * writes the window's choices back into the tester. PreparePeriod clamps the tester's stored
 * indexes to the axis and turns them into date-times for the pickers. SelectPeriod maps the picked
 * date-times back to indexes. Apply copies a confirmed Settings into the tester, but only after
 * the commission has parsed. After a run, the report, trade-list, equity and axis-label methods
 * format the tester's results through ReportReal and PriceText, with every caption read from
 * Current.
 */
#include "script/windows/TesterSetup.h"

#include "core/base/DateCodes.h"
#include "core/base/NumberText.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "platform/text/DateTimeText.h"

#include <cmath>
#include <limits>

namespace kalvoris {

// Entry i is read for Text value i, so entries must stay in the enum's order.
const std::array<TesterSetup::TextEntry, TesterSetup::TextCount> TesterSetup::Texts = {{
    {"RS_Parameter", "Показатель"},
    {"RS_Value", "Значение"},
    {"RS_NetProfit", "Доход"},
    {"RS_TotalProfit", "Общая прибыль"},
    {"RS_TotalLoss", "Общий убыток"},
    {"RS_TradesCount", "Количество сделок"},
    {"RS_ProfitTradesCount", "Количество прибыльных сделок"},
    {"RS_ProfitTradesPercent", "Процент прибыльных сделок (%)"},
    {"RS_LossTradesCount", "Количество убыточных сделок"},
    {"RS_LossTradesPercent", "Процент убыточных сделок (%)"},
    {"RS_AvgTrade", "Средняя прибыльность сделки"},
    {"RS_AvgProfit", "Средняя прибыль прибыльной сделки"},
    {"RS_AvgLoss", "Средний убыток убыточной сделки"},
    {"RS_Drawdown", "Максимальная просадка"},
    {"RS_Trade_Date", "Дата"},
    {"RS_Trade_Time", "Время"},
    {"RS_Trade_Type", "Операция"},
    {"RS_Trade_Vol", "Количество"},
    {"RS_Trade_Price", "Цена"},
    {"RS_Trade_Balance", "Баланс"},
    {"RS_Trade_Profit", "Доход"},
    {"RS_Trade_Buy", "Покупка"},
    {"RS_Trade_Sell", "Продажа"},
    {"RS_Wrong_Test_Period", "Указан неверный период тестирования"},
    {"RS_Spread", "СПРЕД"},
}};

TesterSetup::TesterSetup() {
    // The built-in texts are filled in first, so every caption has text before any language file
    // replaces it.
    for (int i = 0; i < TextCount; ++i)
        Current[i] = Texts[i].BuiltIn;
}

TDateTime TesterSetup::PointTime(const TTimeSeriesSet& set, int i) {
    // Both arrays are checked, so a Times array shorter than Dates gives 0 instead of an
    // out-of-range read.
    if (i < 0 || i >= set.Dates.Count || i >= set.Times.Count)
        return 0;
    const double date = set.Dates.Items[i];
    // The date code must fit an int before the cast; NaN, negative and too large values give 0.
    if (!std::isfinite(date) || date < 0 || date > std::numeric_limits<int>::max())
        return 0;
    // Any exception from the date or time conversion also becomes 0, so callers can compare and
    // display any index.
    try {
        return CodeToDate(static_cast<int>(date)) + CodeMsToTime(set.Times.Items[i]);
    } catch (...) {
        return 0;
    }
}

bool TesterSetup::PreparePeriod(TSystemTester& tester, const TTimeSeriesSet& set, TDateTime& start,
                                TDateTime& end) {
    const int n = set.Dates.Count;
    // Only the date count decides whether the axis is empty; PointTime already gives 0 for a
    // missing time.
    if (n <= 0)
        return false;
    // An out-of-range index is written back into the tester, not only shown. With 100 points,
    // StartIndex -1 becomes 0 and EndIndex 250 becomes 99.
    if (tester.StartIndex < 0 || tester.StartIndex > n - 1)
        tester.StartIndex = 0;
    if (tester.EndIndex < 0 || tester.EndIndex > n - 1)
        tester.EndIndex = n - 1;
    start = PointTime(set, tester.StartIndex);
    end = PointTime(set, tester.EndIndex);
    return true;
}

bool TesterSetup::SelectPeriod(const TTimeSeriesSet& set, TDateTime start, TDateTime end,
                               int& startIndex, int& endIndex) {
    const int n = set.Dates.Count;
    // A picker's value and a point's time differ in the last bits of the day fraction; half a
    // millisecond is far below any point spacing.
    constexpr double slack = 0.5 / 86400000.0;
    int first = -1;
    // The scans start from opposite ends and stop at the first hit. On an axis in time order, this
    // gives the earliest point not before start and the latest not after end.
    for (int i = 0; i < n; ++i) {
        if (PointTime(set, i) >= start - slack) {
            first = i;
            break;
        }
    }
    int last = -1;
    for (int i = n - 1; i >= 0; --i) {
        if (PointTime(set, i) <= end + slack) {
            last = i;
            break;
        }
    }
    // Example: with points at 10:00, 10:01 and 10:02, start 10:01:30 and end 10:01:45 give first 2
    // and last 1. No point lies in between, so the result is false.
    if (first < 0 || last < 0 || last < first)
        return false;
    startIndex = first;
    endIndex = last;
    return true;
}

std::string TesterSetup::InstrumentText(const TradeInstrument& leg) {
    // A nonzero account is put before the code: account 3 and SBER give "3: SBER".
    if (leg.Account != 0)
        return std::to_string(leg.Account) + ": " + leg.SecCode;
    return leg.SecCode;
}

std::vector<TesterSetup::Instrument>
TesterSetup::Instruments(const TradingStructure& structure) const {
    // Entry 0 pairs the spread caption with a null leg; Apply stores that null as the tester's
    // instrument.
    std::vector<Instrument> list{{T(Spread), nullptr}};
    for (const DynArray<TradeInstrument*>* side : {&structure.ShortLegs, &structure.LongLegs}) {
        for (int i = 0; i < side->Count; ++i) {
            TradeInstrument* leg = side->Items[i];
            // Null legs, legs not collecting data and legs without a series are skipped. Because
            // of that, list positions after 0 do not follow the legs' places in the structure.
            if (leg && leg->CollectData && leg->Series)
                list.push_back({InstrumentText(*leg), leg});
        }
    }
    return list;
}

int TesterSetup::TimeDelayMs(double dayFraction) {
    // Rounding before the cast matters: 0.1 s as a day fraction can come back just below 100 ms,
    // and truncating it would give 99.
    const double ms = std::round(dayFraction * 86400000.0);
    // NaN, infinity and negative values become 0. Values above 999999999 are capped so the int
    // cast stays in range.
    if (!std::isfinite(ms) || ms < 0)
        return 0;
    return ms > 999999999 ? 999999999 : static_cast<int>(ms);
}

double TesterSetup::TimeDelayDays(int milliseconds) {
    // This is the inverse of TimeDelayMs: 100 ms gives about 0.0000011574 of a day.
    return milliseconds / 86400000.0;
}

std::string TesterSetup::CommissionText(double commission) {
    return FloatToStrDot(commission);
}

bool TesterSetup::CommissionTextAccepted(const std::string& text) {
    double value = 0;
    // The parsed value is thrown away; only success matters.
    return TryStrToFloatAnySep(text, value);
}

std::string TesterSetup::CommissionTextOnExit(const std::string& text) {
    // Only an empty field is replaced; any other text is returned as it was typed.
    return text.empty() ? "0" : text;
}

bool TesterSetup::Apply(TSystemTester& tester, const Settings& settings) {
    double commission = 0;
    // The commission is parsed first, so a bad one returns before any tester field is written.
    if (!TryStrToFloatAnySep(settings.Commission, commission))
        return false;
    tester.StartIndex = settings.StartIndex;
    tester.EndIndex = settings.EndIndex;
    // A null Leg, from the spread entry of Instruments, is stored as it is.
    tester.Instrument = settings.Leg;
    tester.TestStep = settings.TestStep;
    tester.TickDelay = settings.TickDelay;
    // The window keeps whole milliseconds, while the tester keeps a day fraction.
    tester.TimeDelay = TimeDelayDays(settings.TimeDelayMs);
    tester.Commission = commission;
    return true;
}

namespace {

// Rounds by printing in fixed form with the given decimals and parsing that back, then prints the
// result in general form. For example, 1.234567 at 5 decimals gives "1.23457".
std::string RoundedText(double value, int decimals) {
    if (!std::isfinite(value))
        return FloatToStrDot(value);
    double rounded = 0;
    const std::string fixed = FloatToStrFDot(value, ffFixed, 15, decimals);
    // If the fixed text does not parse, the unrounded value is printed instead.
    if (!TryTextToFloat(fixed, rounded, '.'))
        return FloatToStrDot(value);
    // A value such as -0.000001 rounds to a negative zero. It compares equal to 0, so 0.0 is
    // printed and not "-0".
    return FloatToStrDot(rounded == 0 ? 0.0 : rounded);
}

} // namespace

std::string TesterSetup::ReportReal(double value) {
    return RoundedText(value, 5);
}

std::string TesterSetup::PriceText(double value) {
    if (!std::isfinite(value))
        return FloatToStrDot(value);
    // Fixed form, never an exponent: small spread prices stay readable.
    std::string text = FloatToStrFDot(value, ffFixed, 15, 10);
    // Zeros are trimmed only when there is a point and no exponent. "2.4000000000" becomes "2.4"
    // and "5.0000000000" becomes "5".
    if (text.find('.') != std::string::npos && text.find_first_of("eE") == std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A tiny negative price such as -0.00000000001 prints as "-0.0000000000" and trims to "-0",
    // which is shown as "0".
    return text == "-0" ? "0" : text;
}

std::vector<std::pair<std::string, std::string>>
TesterSetup::ReportRows(const TSystemTester& t) const {
    auto count = [](int n) { return std::to_string(n); };
    return {
        {T(NetProfit), ReportReal(t.Balance)},
        {T(TotalProfit), ReportReal(t.TotalProfit)},
        {T(TotalLoss), ReportReal(t.TotalLoss)},
        {T(TradesCount), count(t.TradesCount)},
        {T(ProfitTradesCount), count(t.ProfitTradesCount)},
        {T(ProfitTradesPercent), ReportReal(t.ProfitTradesPercent)},
        {T(LossTradesCount), count(t.LossTradesCount)},
        {T(LossTradesPercent), ReportReal(t.LossTradesPercent)},
        {T(AvgTrade), ReportReal(t.AvgTrade)},
        {T(AvgProfit), ReportReal(t.AvgProfit)},
        {T(AvgLoss), ReportReal(t.AvgLoss)},
        {T(Drawdown), ReportReal(t.Drawdown)},
    };
}

std::string TesterSetup::TradeDateText(double dateCode) {
    // The largest accepted code is 99991231, which also keeps the cast within int.
    if (!std::isfinite(dateCode) || dateCode < 0 || dateCode > 99991231)
        return {};
    int year = 0, month = 0, day = 0;
    SplitDateCode(static_cast<int>(dateCode), year, month, day);
    TDateTime date = 0;
    // A split that is not a real date, such as month 13, gives an empty cell instead of failing.
    if (!TryEncodeDate(year, month, day, date))
        return {};
    return DateToStr(date);
}

std::string TesterSetup::TradeTimeText(double timeCode) {
    // Codes must be below 240000. A split that TryEncodeTime refuses, such as minute 75, leaves
    // the cell empty.
    if (!std::isfinite(timeCode) || timeCode < 0 || timeCode >= 240000)
        return {};
    int hour = 0, minute = 0, second = 0;
    SplitTimeCode(static_cast<int>(timeCode), hour, minute, second);
    TDateTime time = 0;
    if (!TryEncodeTime(hour, minute, second, 0, time))
        return {};
    return TimeToStr(time);
}

std::vector<std::array<std::string, 7>> TesterSetup::TradeRows(const TSystemTester& t) const {
    std::vector<std::array<std::string, 7>> rows;
    // One extra row is reserved for the titles.
    rows.reserve(static_cast<std::size_t>(t.Trades.Count) + 1);
    rows.push_back({T(TradeDate), T(TradeTime), T(TradeType), T(TradeVol), T(TradePrice),
                    T(TradeBalance), T(TradeProfit)});
    for (int i = 0; i < t.Trades.Count; ++i) {
        const TTradeRecord& trade = t.Trades.Items[i];
        // A negative Change is a sell, and the quantity column shows Change with its sign. The
        // balance column gets the trade's Position, and the profit column gets its Balance.
        rows.push_back({TradeDateText(trade.Date), TradeTimeText(trade.Time),
                        trade.Change < 0 ? T(TradeSell) : T(TradeBuy), std::to_string(trade.Change),
                        PriceText(trade.Price), std::to_string(trade.Position),
                        ReportReal(trade.Balance)});
    }
    return rows;
}

std::vector<std::pair<double, double>> TesterSetup::EquityPoints(const TSystemTester& t) {
    // The curve starts at (0, 0) before any trade, so trade i is drawn at x = i + 1.
    std::vector<std::pair<double, double>> points{{0.0, 0.0}};
    for (int i = 0; i < t.Trades.Count; ++i)
        points.emplace_back(i + 1, t.Trades.Items[i].Balance);
    return points;
}

std::string TesterSetup::AxisLabel(const TSystemTester& t, int point,
                                   const std::string& separator) {
    // Any x the chart asks about is checked against the trade count, so it never reads past the
    // trade list.
    if (point < 1 || point > t.Trades.Count)
        return {};
    const TTradeRecord& trade = t.Trades.Items[point - 1];
    return TradeDateText(trade.Date) + separator + TradeTimeText(trade.Time);
}

} // namespace kalvoris
