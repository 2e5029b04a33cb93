/*
 * Drives the pair-trading wizard without its window. It lists the active terminals of the loaded
 * library, fetches one terminal's symbol names through numbered commands, and hands the checked
 * symbols to the analysis object, which works out their period, history, spread weights and lots.
 * Next and Back move through pages 0 to 7; when Next enters pages 1 and 2 or a strategy page, it
 * runs that page's work. The relation opened on a terminal to fetch symbols stays open until the
 * next refresh, a failed refresh or Close. The last step copies the templates into Temp, fills the
 * project and its data.txt, and opens the result as an unnamed project.
 */
#include "project/wizards/PairTradingWizard.h"

#include "core/base/NumberText.h"
#include "core/marketdata/sources/EErr.h"
#include "core/marketdata/sources/MTCommandClient.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradingStructure.h"
#include "platform/text/AtomicFileWriter.h"
#include "platform/thread/Clock.h"
#include "project/files/IniProfileFile.h"
#include "project/files/QuoteDataFile.h"
#include "project/pairtrading/MTQueries.h"
#include "project/pairtrading/PairTradingMath.h"
#include "project/wizards/WizardFiles.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kalvoris {

// Index-aligned with the minutes table in TimeFrameToMinutes, so both must change together.
const char* const PairTradingWizard::TimeFrames[9] = {"M1", "M5", "M15", "M30", "H1",
                                                      "H4", "D1", "W1",  "MN"};

namespace {

// The most symbol commands sent before their replies are awaited; 45 symbols go as batches 0–19,
// 20–39 and 40–44.
constexpr int SymbolBatch = 20;
// The longest the wait for a reply goes without letting the window process its messages.
constexpr uint32_t ReplyTurnMs = 10;

// A refresh error: its code and text as the command client would raise them.
EErr RefreshError(int code, int status = 0) {
    // Codes -1 to -3 belong to the count command and -4 to -6 to the per-symbol command; any code
    // not listed, -6 included, gives the -6 error with the status appended.
    switch (code) {
    case -1:
        return EErr(-1, "Set command MT_COMMAND_GET_TERMINAL_SYMBOL_COUNT error");
    case -2:
        return EErr(-2, "Timeout command MT_COMMAND_GET_TERMINAL_SYMBOL_COUNT response");
    case -3:
        return EErr(-3, "Command MT_COMMAND_GET_TERMINAL_SYMBOL_COUNT return error " +
                            std::to_string(status));
    case -4:
        return EErr(-4, "Set command MT_COMMAND_GET_TERMINAL_SYMBOL error");
    case -5:
        return EErr(-5, "Timeout command MT_COMMAND_GET_TERMINAL_SYMBOL response");
    default:
        return EErr(-6, "Command MT_COMMAND_GET_TERMINAL_SYMBOL return error " +
                            std::to_string(status));
    }
}

} // namespace

// Analysis takes the window services; Texts holds the built-in messages, which the window may
// replace.
PairTradingWizard::PairTradingWizard(const WizardContext& context)
    : Analysis(context.Services), context_(context) {
    Texts = {
        {"RS_Wizard_Bad_Symbol", "Символ \"%s\" нельзя взять в проект: его имя содержит "
                                 "квадратные скобки, запятую, знак '=' или перевод строки."},
        {"RS_Wizard_No_Template", "Не найден шаблон проекта: %s"},
        {"RS_Wizard_Write_Error", "Не удалось записать файл: %s"},
    };
}

PairTradingWizard::~PairTradingWizard() = default;

// An unknown key comes back as the key itself, so a missing text still shows something.
std::string PairTradingWizard::Text(const std::string& key) const {
    const auto found = Texts.find(key);
    return found == Texts.end() ? key : found->second;
}

// Only the first "%s" is replaced by the detail; a text without one is shown unchanged.
void PairTradingWizard::Fail(const std::string& key, const std::string& detail) {
    std::string text = Text(key);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, detail);
    context_.Services.ShowMessage(MessageKind::Error, text);
}

// For example, "H4" matches index 5 and gives 240; any text not in TimeFrames gives 1.
int PairTradingWizard::TimeFrameToMinutes(const std::string& text) {
    static const int minutes[9] = {1, 5, 15, 30, 60, 240, 1440, 10080, 43200};
    for (int i = 0; i < 9; ++i) {
        if (text == TimeFrames[i])
            return minutes[i];
    }
    return 1;
}

// The selection is reset, so a stale index never points into the new list; without a loaded
// library the list stays empty.
void PairTradingWizard::TerminalDropDown() {
    Terminals.clear();
    TerminalIndex = -1;
    if (context_.Ostrix == nullptr || !context_.Ostrix->isLoaded())
        return;
    // The library fills at most these 20 slots; pre-filling -1 marks the end when fewer terminals
    // are active.
    int32_t list[20];
    for (int32_t& slot : list)
        slot = -1;
    context_.Ostrix->GetActiveTerminalList(list);
    for (int32_t terminal : list) {
        if (terminal == -1)
            break;
        Terminals.push_back(std::to_string(terminal));
    }
}

// The relation is deleted on relationTerminal_, the terminal it was opened on. The flag is cleared
// even when the library is no longer loaded, so a later refresh opens a fresh relation.
void PairTradingWizard::DeleteRelation() {
    if (!relationOpen_)
        return;
    if (context_.Ostrix != nullptr && context_.Ostrix->isLoaded())
        context_.Ostrix->DeleteRelation(context_.Structure.SystemID, relationTerminal_, "EMPTY");
    relationOpen_ = false;
}

// Polls for the reply to command id on terminal_. With text it reads the extended reply and copies
// at most the buffer's length, since the text need not be terminated. It returns the reply's error
// code with its number in value. Past CommandTimeoutMs it throws an EErr with code -5 (text
// wanted) or -2 (number only).
int PairTradingWizard::WaitReply(int id, double& value, std::string* text) {
    const uint32_t start = GetTickCount();
    for (;;) {
        if (text != nullptr) {
            exchange::ExtendedReplyEntry reply{};
            if (context_.Ostrix->GetExtendedReply(context_.Structure.SystemID, id, terminal_,
                                                  &reply) == 1) {
                *text = std::string(reply.text, strnlen(reply.text, sizeof reply.text));
                value = reply.value;
                return reply.error;
            }
        } else {
            exchange::ReplyEntry reply{};
            if (context_.Ostrix->GetReply(context_.Structure.SystemID, id, terminal_, &reply) ==
                1) {
                value = reply.value;
                return reply.error;
            }
        }
        if (TickDiff(GetTickCount(), start) > context_.CommandTimeoutMs)
            throw EErr(text != nullptr ? -5 : -2, "");
        // Lets the window stay responsive while waiting; its handlers can run here, which is why
        // RefreshSymbolList disables its own controls first.
        context_.Services.ProcessMessages();
        // Asleep until the reply comes, for at most a turn between looks at the window's events;
        // a library without the wake-up is looked at every millisecond.
        PollPause(1, ReplyTurnMs, [&](uint32_t ms) {
            return context_.Ostrix->WaitReply != nullptr &&
                   context_.Ostrix->WaitReply(context_.Structure.SystemID, id, terminal_,
                                              static_cast<int>(ms)) >= 0;
        });
    }
}

// A call made while a refresh is already waiting, from a message processed inside WaitReply, finds
// RefreshEnabled false and returns at once.
void PairTradingWizard::RefreshSymbolList() {
    if (!RefreshEnabled)
        return;
    Symbols.clear();
    Checked.clear();
    // Next stays off after any refresh: the new list starts with nothing checked.
    NextEnabled = false;
    if (TerminalIndex < 0 || TerminalIndex >= static_cast<int>(Terminals.size()))
        return;
    if (context_.Ostrix == nullptr || !context_.Ostrix->isLoaded())
        return;
    // The combo and the button are disabled only after the early returns, so those returns never
    // leave them off.
    TerminalEnabled = false;
    RefreshEnabled = false;
    auto& ostrix = *context_.Ostrix;
    const int system = context_.Structure.SystemID;
    // Deleted on the terminal it was opened on, whatever the combo shows now.
    DeleteRelation();
    terminal_ = std::atoi(Terminals[TerminalIndex].c_str());
    if (!relationOpen_) {
        // If the relation cannot be opened, the controls are re-enabled and the list stays empty.
        if (ostrix.SetRelation(system, terminal_, "EMPTY") != 1) {
            TerminalEnabled = true;
            RefreshEnabled = true;
            return;
        }
        relationOpen_ = true;
        relationTerminal_ = terminal_;
    }
    // First the count command, whose reply value is the number of symbols; then one command per
    // symbol index, sent a batch at a time and answered in the order sent.
    try {
        int id = context_.Structure.NextTransID();
        if (ostrix.SetCommand(system, id, terminal_, "EMPTY", MT_COMMAND_GET_TERMINAL_SYMBOL_COUNT,
                              0, 0, 0, 0, 0) != 1)
            throw RefreshError(-1);
        double value = 0;
        int status = 0;
        try {
            status = WaitReply(id, value, nullptr);
        } catch (const EErr&) {
            // Timeouts from WaitReply carry an empty text and are replaced by the specific refresh
            // error.
            throw RefreshError(-2);
        }
        if (status != 0)
            throw RefreshError(-3, status);
        const int count = static_cast<int>(value);
        for (int first = 0; first < count; first += SymbolBatch) {
            const int end = std::min(first + SymbolBatch, count);
            std::vector<int> ids;
            for (int j = first; j < end; ++j) {
                id = context_.Structure.NextTransID();
                if (ostrix.SetCommand(system, id, terminal_, "EMPTY",
                                      MT_COMMAND_GET_TERMINAL_SYMBOL, j, 0, 0, 0, 0) != 1)
                    throw RefreshError(-4);
                ids.push_back(id);
            }
            for (int batchId : ids) {
                std::string name;
                try {
                    status = WaitReply(batchId, value, &name);
                } catch (const EErr&) {
                    throw RefreshError(-5);
                }
                if (status != 0)
                    throw RefreshError(-6, status);
                Symbols.push_back(name);
                Checked.push_back(false);
            }
        }
    } catch (const EErr&) {
        Symbols.clear();
        Checked.clear();
        DeleteRelation();
    }
    NextEnabled = false;
    TerminalEnabled = true;
    RefreshEnabled = true;
}

// Unchecking is always accepted. Checking a name that SymbolNameUsable refuses leaves the box
// unchecked, shows the message and returns false, as does an index outside the list.
bool PairTradingWizard::CheckSymbol(int index, bool checked) {
    if (index < 0 || index >= static_cast<int>(Symbols.size()))
        return false;
    if (checked && !SymbolNameUsable(Symbols[index])) {
        Checked[index] = false;
        Fail("RS_Wizard_Bad_Symbol", Symbols[index]);
        return false;
    }
    Checked[index] = checked;
    // Next is enabled while at least one symbol is checked.
    NextEnabled = !CheckedNames().empty();
    return true;
}

std::vector<std::string> PairTradingWizard::CheckedNames() const {
    std::vector<std::string> names;
    // Bounded by both vectors, so a mismatch in their sizes drops the extra entries instead of
    // reading past either one.
    for (size_t i = 0; i < Symbols.size() && i < Checked.size(); ++i) {
        if (Checked[i])
            names.push_back(Symbols[i]);
    }
    return names;
}

// The query object is cached for terminal_ and built again only when the terminal changes.
// MakeQueries, when set, supplies it; otherwise it wraps a command client owned in client_, which
// it refers to.
MTQueries& PairTradingWizard::Queries() {
    if (queries_ && queriesTerminal_ == terminal_)
        return *queries_;
    if (MakeQueries) {
        queries_ = MakeQueries(terminal_);
    } else {
        MTCommandClient::Options options;
        options.Terminal = terminal_;
        options.CommandTimeoutMs = context_.CommandTimeoutMs;
        client_ = std::make_unique<MTCommandClient>(*context_.Ostrix, context_.Structure.SystemID,
                                                    context_.Services, context_.Structure, options);
        queries_ = std::make_unique<MTCommandClientQueries>(*client_);
    }
    queriesTerminal_ = terminal_;
    return *queries_;
}

// Back, Next and the period stay disabled while the analysis fetches the symbols' information; on
// failure only Back comes back.
void PairTradingWizard::RetrieveSymbolsInfo() {
    BackEnabled = false;
    NextEnabled = false;
    PeriodEnabled = false;
    PairTradingAnalysis::Period period;
    const bool done = Analysis.RetrieveSymbolsInfo(CheckedNames(), TimeFrameToMinutes(TimeFrame),
                                                   Queries(), period);
    BackEnabled = true;
    if (!done)
        return;
    // On success the period suggested by the analysis fills the date and time boxes of page 1.
    StartDate = period.FromDate;
    StartTime = period.FromTime;
    EndDate = period.ToDate;
    EndTime = period.ToTime;
    NextEnabled = true;
    PeriodEnabled = true;
}

// A nonzero result from LoadHistoryData means failure: only Back is re-enabled, and SpreadReady
// stays false.
void PairTradingWizard::PrepareSpreadPage() {
    BackEnabled = false;
    NextEnabled = false;
    SpreadReady = false;
    if (Analysis.LoadHistoryData(Queries(), StartDate, StartTime, EndDate, EndTime) != 0) {
        BackEnabled = true;
        return;
    }
    // Lots are computed last, from the weights and the reference currency; they are computed again
    // after every weight or tick edit.
    Analysis.ComputeSpreadWeights();
    Analysis.ComputeReferenceCurrency();
    Analysis.ComputeLots();
    SpreadReady = true;
    BackEnabled = true;
    NextEnabled = true;
}

void PairTradingWizard::ProposeStrategyParameters() {
    const PairTradingAnalysis::Proposal p = Analysis.ProposeStrategyParameters();
    // One proposed period serves the Bollinger, moving-average and grid periods alike, and one
    // pyramiding value fills both pyramiding fields.
    BBPeriod = MAPeriod = NetMAPeriod = p.Period;
    BBPyramiding = p.Pyramiding;
    MADeviation = p.MADeviation;
    MAPyramiding = p.Pyramiding;
    NetLevel = p.NetLevel;
    BackEnabled = true;
    NextEnabled = true;
}

// Only as many weights as both the analysis and the edit hold are copied; extra entries on either
// side are ignored.
void PairTradingWizard::WeightsEdited(const std::vector<double>& weights) {
    for (int i = 0; i < Analysis.WizardWeights.Count && i < static_cast<int>(weights.size()); ++i)
        Analysis.WizardWeights.Items[i] = weights[i];
    Analysis.ComputeLots();
}

// An index outside the analysis symbols is ignored and leaves the lots unchanged.
void PairTradingWizard::TickEdited(int symbol, double tickSize, double tickValue) {
    if (symbol < 0 || symbol >= Analysis.WizardSymbols.Count)
        return;
    Analysis.WizardSymbols[symbol]->TickSize = tickSize;
    Analysis.WizardSymbols[symbol]->TickValue = tickValue;
    Analysis.ComputeLots();
}

void PairTradingWizard::Next() {
    switch (Page) {
    case 0:
        BackEnabled = true;
        Page = 1;
        RetrieveSymbolsInfo();
        break;
    case 1:
        Page = 2;
        PrepareSpreadPage();
        break;
    case 2:
        Page = 3;
        break;
    case 3:
        // Each strategy has its own page, at 4 plus SelectedStrategy.
        Page = 4 + SelectedStrategy;
        ProposeStrategyParameters();
        break;
    case 4:
    case 5:
    case 6:
        // The success page only follows a project that was written and opened.
        if (!GenerateProject())
            break;
        BackEnabled = false;
        NextIsFinish = true;
        CancelEnabled = false;
        Page = 7;
        break;
    case 7:
        // Next on the done page only marks the wizard as finished; the window is expected to close
        // on it.
        Finished = true;
        break;
    default:
        break;
    }
}

// There is no way back from page 0 or from the done page 7; from a strategy page, Back always
// returns to page 3.
void PairTradingWizard::Back() {
    switch (Page) {
    case 1:
        BackEnabled = false;
        Page = 0;
        break;
    case 2:
        BackEnabled = true;
        Page = 1;
        break;
    case 3:
        Page = 2;
        break;
    case 4:
    case 5:
    case 6:
        Page = 3;
        break;
    default:
        break;
    }
}

// Releases the terminal relation the symbol refresh left open.
void PairTradingWizard::Close() {
    DeleteRelation();
}

// Any strategy other than MeanReversion and Grid, Bollinger included, gets the Bollinger script.
std::string PairTradingWizard::ScriptName(int strategy) {
    switch (strategy) {
    case MeanReversion:
        return "MAScript.txt";
    case Grid:
        return "GridScript.txt";
    default:
        return "BBScript.txt";
    }
}

std::string PairTradingWizard::TargetPath() const {
    return context_.PathInProgramFolder("Temp/Temp.ini");
}

// Writes the project in order: the template is copied to Temp/Temp.ini, then the strategy script,
// the INI keys, data.txt, and last the open. Any step that fails shows its message and returns
// false, and the page stays where it is.
bool PairTradingWizard::GenerateProject() {
    namespace fs = std::filesystem;
    const int strategy = SelectedStrategy;
    const std::string templatePath = context_.PathInProgramFolder("Templates/SpreadTrading.ini");
    const std::string target = TargetPath();
    const std::string scriptName = ScriptName(strategy);
    const std::string scriptTemplate = context_.PathInProgramFolder("Templates/" + scriptName);
    if (!fs::is_regular_file(templatePath)) {
        Fail("RS_Wizard_No_Template", templatePath);
        return false;
    }
    const std::string folder = fs::path(target).parent_path().string();
    std::error_code error;
    // The error code only keeps create_directories from throwing; the is_directory check that
    // follows decides whether the folder is usable.
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder)) {
        Fail("RS_Wizard_Write_Error", folder);
        return false;
    }
    if (!CopyFileBytes(templatePath, target)) {
        Fail("RS_Wizard_Write_Error", target);
        return false;
    }
    const std::string script = folder + "/" + scriptName;
    // The project works without a strategy script; one is copied only when shipped.
    if (fs::is_regular_file(scriptTemplate) && !CopyFileBytes(scriptTemplate, script)) {
        Fail("RS_Wizard_Write_Error", script);
        return false;
    }

    IniProfileFile file(target);
    file.WriteString("Common", "TimeFrame", std::to_string(Analysis.WizardTimeFrame));
    file.WriteString("Common", "ScriptFileName", scriptName);
    const std::string terminal = std::to_string(terminal_);
    // Each symbol gets a section named terminal_symbol, such as "3_EURUSD" on terminal 3. Names
    // are checked again here because the analysis symbols are written, not the checked list.
    for (int i = 0; i < Analysis.WizardSymbols.Count; ++i) {
        const std::string& name = Analysis.WizardSymbols[i]->Name;
        if (!SymbolNameUsable(name)) {
            Fail("RS_Wizard_Bad_Symbol", name);
            return false;
        }
        // Weight and lot are rounded to two decimals. Only the magnitudes are written, and the
        // sign of the weight goes to SpredSide: a weight of -0.46 gives Weight 0.46 and SpredSide
        // "1", and a weight above zero gives "-1".
        const double w = RoundTo2Decimals(
            i < Analysis.WizardWeights.Count ? Analysis.WizardWeights.Items[i] : 0);
        const double lots =
            RoundTo2Decimals(i < Analysis.WizardLots.Count ? Analysis.WizardLots.Items[i] : 0);
        const std::string section = terminal + "_" + name;
        const std::pair<const char*, std::string> keys[] = {
            {"Terminal", "1"},
            {"ClassCode", "UNDEF"},
            {"SecCode", name},
            {"LotSize", "1"},
            {"MinPriceStep", "0.01"},
            {"Weight", FloatToStrDot(std::fabs(w))},
            {"MinSharesCountStep", FloatToStrDot(std::fabs(lots))},
            {"StepPriceMode", "0"},
            {"StepPrice", "1.0"},
            {"SpredSide", w > 0 ? "-1" : "1"},
            {"DeltaOpenPrice", "0.0"},
            {"DeltaOpenPricePerc", "0.5"},
            {"DeltaOpenPriceType", "1"},
            {"DeltaMarketPrice", "0.0"},
            {"DeltaMarketPricePerc", "1.0"},
            {"DeltaMarketPriceType", "1"},
            {"DateTimeSource", "1"},
            {"TimeZoneShift", std::to_string(TimeShift)},
            {"Account", terminal},
            {"TakeProfit", "0.0"},
            {"StopLoss", "0.0"},
            {"BidDDEItem", ""},
            {"AskDDEItem", ""},
            {"CollectData", "1"},
        };
        for (const auto& [key, value] : keys)
            file.WriteString(section, key, value);
    }
    file.WriteString("Function_0", "Name", "Mean Price");
    file.WriteString("Function_0", "OutputParam0_IdName", "MeanPrice");
    file.WriteString("Function_0", "OutputParam0_Color", "clMaroon");
    // Each strategy's global variables are numbered from GlobVar_0. Mean reversion writes Level
    // then PyramidingLevel, grid writes GridStep, and Bollinger writes PyramidingLevel.
    std::vector<std::pair<std::string, std::string>> globals;
    if (strategy == Bollinger) {
        file.WriteString("Function_1", "Name", "Bollinger Bands");
        file.WriteString("Function_1", "InputParam0", "2");
        file.WriteString("Function_1", "InputParam1", BBPeriod);
        file.WriteString("Function_1", "InputParam2", BBDeviation);
        file.WriteString("Function_1", "OutputParam0_IdName", "BBandCenter");
        file.WriteString("Function_1", "OutputParam1_IdName", "BBandTop");
        file.WriteString("Function_1", "OutputParam2_IdName", "BBandBottom");
        file.WriteString("Function_1", "OutputParam0_Color", "clBlack");
        file.WriteString("Function_1", "OutputParam1_Color", "clBlack");
        file.WriteString("Function_1", "OutputParam2_Color", "clBlack");
        globals = {{"PyramidingLevel", BBPyramiding}};
    } else {
        file.WriteString("Function_1", "Name", "Moving Average");
        file.WriteString("Function_1", "InputParam0", "2");
        // The grid and mean-reversion strategies share the moving-average function and differ only
        // in the period they take.
        file.WriteString("Function_1", "InputParam1", strategy == Grid ? NetMAPeriod : MAPeriod);
        file.WriteString("Function_1", "OutputParam0_IdName", "MA");
        file.WriteString("Function_1", "OutputParam0_Color", "clBlack");
        if (strategy == MeanReversion)
            globals = {{"Level", MADeviation}, {"PyramidingLevel", MAPyramiding}};
        else
            globals = {{"GridStep", NetLevel}};
    }
    for (size_t i = 0; i < globals.size(); ++i) {
        const std::string section = "GlobVar_" + std::to_string(i);
        file.WriteString(section, "Name", globals[i].first);
        file.WriteString(section, "Value", globals[i].second);
    }
    // data.txt is written only after the INI is saved, so a failed save leaves no new data file
    // next to it.
    if (!file.Save()) {
        Fail("RS_Wizard_Write_Error", target);
        return false;
    }

    // The quote data: the spread as bid and offer, then every symbol's close as its bid and offer.
    std::string data = "<DATE>,<TIME>,<BID>,<OFFER>";
    for (const std::string& name : Analysis.Names()) {
        data += "," + QuoteDataColumnName(terminal_, name, false);
        data += "," + QuoteDataColumnName(terminal_, name, true);
    }
    data += "\r\n";
    for (int t = 0; t < Analysis.PointCount(); ++t) {
        const std::string spread = FloatToStrDot(Analysis.SpreadAt(t));
        data += FloatToStrDot(Analysis.WizardHistory.Dates.Items[t]) + "," +
                FloatToStrDot(Analysis.WizardHistory.Times.Items[t]) + "," + spread + "," + spread;
        for (int i = 0; i < Analysis.WizardSymbols.Count; ++i) {
            const std::string close = FloatToStrDot(Analysis.Close(i, t));
            data += "," + close + "," + close;
        }
        data += "\r\n";
    }
    const std::string dataPath = folder + "/data.txt";
    if (!SaveFileAtomically(dataPath, data)) {
        Fail("RS_Wizard_Write_Error", dataPath);
        return false;
    }

    // The project is opened by its absolute, normalized path. Without an OpenProject callback, or
    // when it refuses, the result is false with no message shown here.
    const std::string full = fs::absolute(target).lexically_normal().string();
    if (!context_.OpenProject || !context_.OpenProject(full))
        return false;
    // Temp is the wizard's scratch folder, written over by its next run: the project stays
    // unnamed, with bare names, so the first save asks where it goes.
    ProjectSettings& settings = context_.Settings;
    settings.ProjectFileName.clear();
    settings.DataFileName = "data.txt";
    settings.ScriptFileName = scriptName;
    return true;
}

} // namespace kalvoris
