/*
 * Drives the arbitrage wizard as a page state machine. Page 0 chooses the source; pages 1 to 3 and
 * 7 to 10 are the per-source symbol pages; pages 4 and 5 follow, and page 6 confirms success. Next
 * checks the current page's symbol names before moving, and on page 5 calls GenerateProject.
 * GenerateProject opens the source's template, strips the settings' file paths to bare names,
 * writes the chosen symbols and accounts into the first long and short legs of the trading
 * structure, and sets the strategy's global variables. The static tables supply the symbol lists
 * and the durations that the pages' indices select.
 */
#include "project/wizards/ArbitrageWizard.h"

#include "core/base/NumberText.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradingStructure.h"
#include "project/dialogs/NumberBox.h"
#include "project/wizards/WizardFiles.h"
#include "script/TVariantList.h"

#include <filesystem>

namespace kalvoris {

// GenerateProject indexes this list with IntegralSymbol.
const std::vector<std::string> ArbitrageWizard::IntegralSymbols = {
    "EUR/USD", "USD/JPY", "GBP/USD", "EUR/GBP", "USD/CHF",
    "EUR/JPY", "EUR/CHF", "USD/CAD", "AUD/USD", "GBP/JPY"};
const std::vector<std::string> ArbitrageWizard::FxSymbols = {"EURUSD", "USDJPY", "GBPUSD", "EURGBP",
                                                             "USDCHF", "EURJPY", "EURCHF", "USDCAD",
                                                             "AUDUSD", "GBPJPY"};
const std::vector<std::string> ArbitrageWizard::MinLots = {"0.01", "0.1", "1", "10", "100"};
const std::vector<std::string> ArbitrageWizard::MinTimes = {"0 sec",  "10 sec", "30 sec", "1 min",
                                                            "2 min",  "3 min",  "5 min",  "7 min",
                                                            "10 min", "15 min", "20 min"};
// Has as many entries as MinTimes has labels; GenerateProject reads it with MinTime.
const double ArbitrageWizard::Durations[11] = {0,        0.000116, 0.000348, 0.000695,
                                               0.001389, 0.002084, 0.003473, 0.004862,
                                               0.006945, 0.010417, 0.013889};
const std::vector<std::string> ArbitrageWizard::CQGSymbols = {
    "DREURUSD", "DRUSDJPY", "DRGBPUSD", "DREURGBP", "DRUSDCHF",
    "DREURJPY", "DREURCHF", "DRUSDCAD", "DRAUDUSD", "DRGBPJPY"};
const std::vector<std::string> ArbitrageWizard::RithmicStocks = {"CBOT",  "CME", "COMEX", "EDGX",
                                                                 "EUREX", "IEX", "NYBOT", "NYMEX"};
const std::vector<std::string> ArbitrageWizard::LMAXSymbols = {
    "AUD/JPY", "AUD/USD", "CHF/JPY", "EUR/AUD", "EUR/CAD", "EUR/CHF",  "EUR/GBP", "EUR/JPY",
    "EUR/USD", "GBP/AUD", "GBP/CAD", "GBP/CHF", "GBP/JPY", "GBP/USD",  "USD/CAD", "USD/CHF",
    "USD/JPY", "EUR/CZK", "GBP/CZK", "USD/CZK", "EUR/DKK", "GBP/DKK",  "USD/DKK", "EUR/HKD",
    "GBP/HKD", "USD/HKD", "EUR/HUF", "GBP/HUF", "USD/HUF", "EUR/MXN",  "GBP/MXN", "USD/MXN",
    "EUR/NOK", "GBP/NOK", "USD/NOK", "EUR/NZD", "GBP/NZD", "EUR/PLN",  "GBP/PLN", "USD/PLN",
    "EUR/SEK", "GBP/SEK", "USD/SEK", "EUR/SGD", "GBP/SGD", "USD/SGD",  "EUR/TRY", "GBP/TRY",
    "USD/TRY", "EUR/ZAR", "GBP/ZAR", "USD/ZAR", "NZD/USD", "AUD/NZD",  "NZD/JPY", "AUD/CHF",
    "AUD/CAD", "CAD/CHF", "CAD/JPY", "NZD/CAD", "NZD/CHF", "NZD/SGD",  "EUR/RUB", "USD/RUB",
    "USD/CNH", "NOK/SEK", "USD/ILS", "UK100",   "WS30",    "WS30m",    "SPX",     "SPXm",
    "NDX",     "NDXm",    "GDAXI",   "GDAXIm",  "FCHI",    "STOXX50E", "J225",    "AUS200",
    "HSI",     "SPN35",   "XAU/USD", "XAG/USD", "XAU/AUD", "XAG/AUD",  "XTI/USD", "XBR/USD",
    "XPT/USD", "XPD/USD", "XAU/EUR", "XNG/USD"};

namespace {

// The terminal code of each source, to look up TerminalAvailable.
constexpr int TerminalCodeOf[ArbitrageWizard::SourceCount] = {
    TerminalMetaTrader, TerminalSaxoTrader, TerminalIntegral, TerminalCqg,
    TerminalLmax,       TerminalRithmic,    TerminalDxFeed};

// Text that does not parse gives 0 rather than an error.
double RealOf(const std::string& text) {
    double value = 0;
    return TryStrToFloatAnySep(text, value) ? value : 0.0;
}

} // namespace

ArbitrageWizard::ArbitrageWizard(const WizardContext& context) : context_(context) {
    // Each text's %s is replaced by Fail with the symbol or path in question.
    Texts = {
        {"RS_Wizard_Bad_Symbol", "Символ \"%s\" нельзя взять в проект: его имя содержит "
                                 "квадратные скобки, запятую, знак '=' или перевод строки."},
        {"RS_Wizard_No_Template", "Не найден шаблон проекта: %s"},
    };
    // MetaTrader first, then each source whose bridge program was found, 24 pixels apart.
    Buttons[MetaTrader] = {true, true, 112};
    // Available sources are stacked without gaps. For example, with only SaxoTrader and Lmax
    // available, they sit at 136 and 160. Unavailable sources keep their default Buttons entry.
    int top = 112;
    for (Source source : {SaxoTrader, Integral, Cqg, Lmax, Rithmic, DxFeed}) {
        if (!context_.TerminalAvailable[TerminalCodeOf[source]])
            continue;
        top += 24;
        Buttons[source] = {true, true, top};
    }
}

// An unknown key is returned as its own text, so the box still shows something.
std::string ArbitrageWizard::Text(const std::string& key) const {
    const auto found = Texts.find(key);
    return found == Texts.end() ? key : found->second;
}

// Only the first %s is replaced; a text without one is shown unchanged.
void ArbitrageWizard::Fail(const std::string& key, const std::string& detail) {
    std::string text = Text(key);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, detail);
    context_.Services.ShowMessage(MessageKind::Error, text);
}

// Lmax has no case of its own, so it takes the default template.
std::string ArbitrageWizard::TemplateOf(Source source) {
    switch (source) {
    case Integral:
        return "Templates/Jessamy1.ini";
    case SaxoTrader:
        return "Templates/Jessamy2.ini";
    case MetaTrader:
        return "Templates/Jessamy3.ini";
    case Cqg:
        return "Templates/Jessamy4.ini";
    case Rithmic:
        return "Templates/Jessamy5.ini";
    case DxFeed:
        return "Templates/Jessamy6.ini";
    default:
        return "Templates/Jessamy7.ini";
    }
}

// Lmax falls to the default page 10, the page whose symbol check reads LMAXSymbol.
int ArbitrageWizard::PageOf(Source source) {
    switch (source) {
    case Integral:
        return 1;
    case Cqg:
        return 7;
    case SaxoTrader:
        return 2;
    case MetaTrader:
        return 3;
    case Rithmic:
        return 8;
    case DxFeed:
        return 9;
    default:
        return 10;
    }
}

bool ArbitrageWizard::PageSymbolsUsable() {
    std::vector<std::string> symbols;
    // Page 1 has no entry, so nothing is checked there. Page 4 checks the traded MetaTrader
    // symbol. Rithmic is checked as the combined "stock.symbol" name that GenerateProject writes.
    switch (Page) {
    case 2:
        symbols = {SaxoSymbol};
        break;
    case 3:
        symbols = {MetaTraderSymbol};
        break;
    case 4:
        symbols = {MetaTrader2Symbol};
        break;
    case 7:
        symbols = {CQGSymbol};
        break;
    case 8:
        symbols = {RithmicStock + "." + RithmicSymbol};
        break;
    case 9:
        symbols = {DxFeedSymbol};
        break;
    case 10:
        symbols = {LMAXSymbol};
        break;
    default:
        break;
    }
    for (const std::string& symbol : symbols) {
        if (!SymbolNameUsable(symbol)) {
            Fail("RS_Wizard_Bad_Symbol", symbol);
            return false;
        }
    }
    return true;
}

void ArbitrageWizard::Next() {
    // Runs before every page move, so a bad name keeps the wizard on its page with the error
    // shown.
    if (!PageSymbolsUsable())
        return;
    switch (Page) {
    case 0:
        // A source whose button is not visible cannot be entered.
        if (!Buttons[Checked].Visible)
            return;
        BackEnabled = true;
        Page = PageOf(Checked);
        break;
    case 1:
    case 2:
    case 3:
    case 7:
    case 8:
    case 9:
    case 10:
        // Every source page leads to the shared page 4.
        Page = 4;
        break;
    case 4:
        Page = 5;
        break;
    case 5:
        // The success page only follows a project that was made.
        if (!GenerateProject())
            return;
        // Once the project exists, Back and Cancel are off and Next acts as Finish.
        BackEnabled = false;
        NextIsFinish = true;
        CancelEnabled = false;
        Page = 6;
        break;
    case 6:
        // Page stays 6; only Finished records the end.
        Finished = true;
        break;
    default:
        break;
    }
}

void ArbitrageWizard::Back() {
    switch (Page) {
    case 1:
    case 2:
    case 3:
    case 7:
    case 8:
    case 9:
    case 10:
        BackEnabled = false;
        Page = 0;
        break;
    case 4:
        // Returns to the page of the chosen source, mirroring Next from page 0. Pages 0 and 6
        // ignore Back.
        Page = PageOf(Checked);
        break;
    case 5:
        Page = 4;
        break;
    default:
        break;
    }
}

bool ArbitrageWizard::GenerateProject() {
    const std::string path = context_.PathInProgramFolder(TemplateOf(Checked));
    if (!std::filesystem::is_regular_file(path)) {
        Fail("RS_Wizard_No_Template", path);
        return false;
    }
    // A missing OpenProject callback counts as failure without a message; a failing one is left to
    // report its own error.
    if (!context_.OpenProject || !context_.OpenProject(path))
        return false;
    ProjectSettings& settings = context_.Settings;
    settings.ProjectFileName.clear();
    // Bare names: the first save puts them into the project's own folder, never over the
    // template's files beside the program.
    settings.ScriptFileName = FileNamePart(settings.ScriptFileName);
    settings.DataFileName = FileNamePart(settings.DataFileName);

    TradingStructure& structure = context_.Structure;
    // No return lies between Lock and Unlock, so the structure is always unlocked again.
    structure.Lock();
    if (structure.LongLegs.Count > 0) {
        // The first long leg takes the chosen source's symbol; only MetaTrader also sets an
        // account, from the typed number.
        TradeInstrument* leading = structure.LongLegs.Items[0];
        leading->Lock();
        switch (Checked) {
        case Integral:
            leading->SecCode = IntegralSymbols[IntegralSymbol];
            break;
        case SaxoTrader:
            leading->SecCode = SaxoSymbol;
            break;
        case Cqg:
            leading->SecCode = CQGSymbol;
            break;
        case Lmax:
            leading->SecCode = LMAXSymbol;
            break;
        case MetaTrader:
            leading->SecCode = MetaTraderSymbol;
            leading->Account = NumberBox::IntegerOf(MetaTraderAccount);
            break;
        case Rithmic:
            leading->SecCode = RithmicStock + "." + RithmicSymbol;
            break;
        case DxFeed:
            leading->SecCode = DxFeedSymbol;
            break;
        default:
            break;
        }
        leading->Unlock();
        if (structure.ShortLegs.Count > 0) {
            // The first short leg always trades the second MetaTrader symbol. Its share step comes
            // from MinLot, and a text that fails to parse gives 0.
            TradeInstrument* traded = structure.ShortLegs.Items[0];
            traded->Lock();
            traded->SecCode = MetaTrader2Symbol;
            traded->Account = NumberBox::IntegerOf(MetaTrader2Account);
            traded->MinSharesCountStep = RealOf(MinLot);
            traded->Unlock();
        }
    }
    // Read while the structure is still locked, so the test sees the same legs that were just
    // written.
    const bool bothLegs = structure.LongLegs.Count > 0 && structure.ShortLegs.Count > 0;
    structure.Unlock();
    // A template lacking either leg still counts as a project made, just without the level and
    // duration variables.
    if (!bothLegs)
        return true;
    context_.GlobalVariables.SetVariable("OpenLevel", Variant::fromReal(RealOf(OpenLevel)));
    context_.GlobalVariables.SetVariable("CloseLevel", Variant::fromReal(RealOf(CloseLevel)));
    // The duration is looked up by the MinTime choice, not parsed from its label.
    context_.GlobalVariables.SetVariable("Duration", Variant::fromReal(Durations[MinTime]));
    return true;
}

std::string ArbitrageWizard::RealWhileTyping(const std::string& text) {
    // Lets the empty text and a lone "-" through as unfinished input. For example, "1.5" is kept
    // and "abc" becomes empty.
    double value = 0;
    if (text.empty() || text == "-" || TryStrToFloatAnySep(text, value))
        return text;
    return {};
}

std::string ArbitrageWizard::WhenLeft(const std::string& text) {
    // Replaces an unfinished entry with "0" when the edit is left, so the field never holds text
    // that RealOf cannot parse.
    return text.empty() || text == "-" ? "0" : text;
}

} // namespace kalvoris
