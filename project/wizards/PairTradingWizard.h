#pragma once

#include "project/pairtrading/PairTradingAnalysis.h"
#include "project/wizards/WizardContext.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kalvoris {

class MTCommandClient;
class MTQueries;

// The pair-trading wizard without its window: the page flow, the relation that ties the wizard to
// a MetaTrader terminal through Ostrix, the terminal's symbol list, the strategy pages and the
// project it writes into "Temp/Temp.ini" and opens. The fields are the state of the window's
// controls; the window shows them after each call and writes edits back into them.
//
// Pages: 0 terminal, time frame and symbols; 1 history period; 2 spread; 3 strategy; 4 Bollinger,
// 5 mean-reversion and 6 grid parameters; 7 done.
class PairTradingWizard {
public:
    enum Strategy { Bollinger = 0, MeanReversion = 1, Grid = 2 };

    explicit PairTradingWizard(const WizardContext& context);
    ~PairTradingWizard();
    PairTradingWizard(const PairTradingWizard&) = delete;
    PairTradingWizard& operator=(const PairTradingWizard&) = delete;

    int Page = 0;
    bool BackEnabled = false;
    bool NextEnabled = false;
    bool CancelEnabled = true;
    bool NextIsFinish = false;
    bool TerminalEnabled = true;
    bool RefreshEnabled = true;
    bool PeriodEnabled = false;
    // Finish was pressed: the window closes.
    bool Finished = false;

    std::vector<std::string> Terminals; // the terminal combo's items
    int TerminalIndex = -1;             // the selected item, -1 none
    std::vector<std::string> Symbols;   // the terminal's symbols, in index order
    std::vector<bool> Checked;
    std::string TimeFrame = "M1";
    // The period pickers as codes (YYYYMMDD, HHMMSS).
    int StartDate = 0, StartTime = 0, EndDate = 0, EndTime = 0;
    int TimeShift = 0; // hours, -23 .. 23
    int SelectedStrategy = Bollinger;
    // The spread page holds a fitted spread.
    bool SpreadReady = false;
    std::string BBPeriod = "1000", BBDeviation = "2", BBPyramiding = "10";
    std::string MAPeriod = "1000", MADeviation = "10", MAPyramiding = "10";
    std::string NetMAPeriod = "1000", NetLevel = "10";

    PairTradingAnalysis Analysis;

    // Message texts by key, built-in Russian; the window replaces them from the language file.
    std::map<std::string, std::string> Texts;

    // The terminal's queries; by default the MetaTrader command client on Ostrix.
    std::function<std::unique_ptr<MTQueries>(int terminal)> MakeQueries;

    static const char* const TimeFrames[9];
    static int TimeFrameToMinutes(const std::string& text);

    bool WizardRelationOpen() const { return relationOpen_; }
    // The terminal the commands go to (0 before the first refresh).
    int Terminal() const { return terminal_; }

    // The terminal combo opens: the active terminals of Ostrix.
    void TerminalDropDown();
    // The refresh button and a change of terminal: the selected terminal's symbols in batches of
    // 20 commands. An error clears the list and closes the relation.
    void RefreshSymbolList();
    // Checks or unchecks a symbol; a name the project cannot hold is refused with a message
    // (false) and stays unchecked.
    bool CheckSymbol(int index, bool checked);

    void Next();
    void Back();
    // Every way out: the relation, when open, is deleted on the terminal it was opened on.
    void Close();

    // Rows of the spread page: new weights (all of them), a row's tick size or tick value.
    void WeightsEdited(const std::vector<double>& weights);
    void TickEdited(int symbol, double tickSize, double tickValue);

    // Writes Temp/Temp.ini with its script and data.txt and opens it as an unnamed project whose
    // data and script have bare names. False, with the error shown (or OpenProject's own), when
    // anything is missing or cannot be written.
    bool GenerateProject();
    std::string TargetPath() const;
    static std::string ScriptName(int strategy);

private:
    std::string Text(const std::string& key) const;
    void Fail(const std::string& key, const std::string& detail = {});
    std::vector<std::string> CheckedNames() const;
    MTQueries& Queries();
    void RetrieveSymbolsInfo();
    void PrepareSpreadPage();
    void ProposeStrategyParameters();
    void DeleteRelation();
    int WaitReply(int id, double& value, std::string* text);

    WizardContext context_;
    bool relationOpen_ = false;
    int relationTerminal_ = 0;
    int terminal_ = 0;
    std::unique_ptr<MTCommandClient> client_;
    std::unique_ptr<MTQueries> queries_;
    int queriesTerminal_ = -1;
};

} // namespace kalvoris
