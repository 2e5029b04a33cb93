#pragma once

#include "project/wizards/WizardContext.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace kalvoris {

// The single-leg FX arbitrage wizard without its window: the leading quote source and its
// symbol, the traded MetaTrader account and symbol, the minimum lot and the script's three
// parameters; the project comes from the source's template. The fields are the state of the
// window's controls.
//
// Pages: 0 source; 1 Integral, 2 SaxoTrader, 3 MetaTrader, 7 CQG, 8 Rithmic, 9 dxFeed, 10 LMAX
// (the leading symbol); 4 the traded MetaTrader symbol; 5 the script; 6 done.
class ArbitrageWizard {
public:
    // The source radio buttons, in the order FormCreate arranges them.
    enum Source { MetaTrader, SaxoTrader, Integral, Cqg, Lmax, Rithmic, DxFeed, SourceCount };

    explicit ArbitrageWizard(const WizardContext& context);

    int Page = 0;
    bool BackEnabled = false;
    bool CancelEnabled = true;
    bool NextIsFinish = false;
    bool Finished = false;

    struct SourceButton {
        bool Visible = false;
        bool Enabled = false;
        int Top = 0; // pixels within page 0
    };
    std::array<SourceButton, SourceCount> Buttons{};
    Source Checked = MetaTrader;

    int IntegralSymbol = 0; // index in IntegralSymbols
    std::string SaxoSymbol = "EURUSD";
    std::string MetaTraderAccount = "0";
    std::string MetaTraderSymbol = "EURUSD";
    std::string MetaTrader2Account = "0";
    std::string MetaTrader2Symbol = "EURUSD";
    std::string MinLot = "0.01";
    std::string OpenLevel = "0.0001";
    std::string CloseLevel = "-0.00005";
    int MinTime = 3; // "1 min"
    std::string CQGSymbol = "DREURUSD";
    std::string RithmicStock = "CME";
    std::string RithmicSymbol = "6E";
    std::string DxFeedSymbol = "/6E";
    std::string LMAXSymbol = "EUR/USD";

    static const std::vector<std::string> IntegralSymbols;
    static const std::vector<std::string> FxSymbols; // SaxoTrader and MetaTrader
    static const std::vector<std::string> MinLots;
    static const std::vector<std::string> MinTimes;
    static const double Durations[11]; // days, by MinTimes item
    static const std::vector<std::string> CQGSymbols;
    static const std::vector<std::string> RithmicStocks;
    static const std::vector<std::string> LMAXSymbols;
    // "Templates/Jessamy<n>.ini" of a source.
    static std::string TemplateOf(Source source);
    static int PageOf(Source source);

    // Message texts by key, built-in Russian; the window replaces them from the language file.
    std::map<std::string, std::string> Texts;

    void Next();
    void Back();

    // Opens the source's template and writes the choices into the opened project. False, with
    // the error shown, when the template is missing or refused; the project stays as it was.
    bool GenerateProject();

    // The real boxes: the text kept while typing ("" when it is no number; a lone '-' stays so a
    // negative level can be typed) and the text of every box when it is left. The account boxes
    // are integer boxes of the settings dialogs (NumberBox), so an account beyond the 32-bit
    // range is refused as any other text that is no integer.
    static std::string RealWhileTyping(const std::string& text);
    static std::string WhenLeft(const std::string& text);

private:
    std::string Text(const std::string& key) const;
    void Fail(const std::string& key, const std::string& detail);
    // The symbol texts of the page being left can go into a project; else a message.
    bool PageSymbolsUsable();

    WizardContext context_;
};

} // namespace kalvoris
