#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kalvoris {

class TradeInstrument;
class TradingStructure;

// The trading instrument dialog's work on a copy of the project's trading structure: the short and
// long lists with their selection, adding, editing, deleting and moving legs, the signal leg and
// the session times. Every change stays in the copy; the caller compares it with the project.
class ComplexInstrumentSettings {
public:
    // The session as HHMMSS codes.
    struct SessionTimes {
        int OpenTime = 100000;
        int CloseTime = 235000;
    };
    // Which buttons may be pressed.
    struct Buttons {
        bool MoveRight = false;
        bool DeleteShort = false;
        bool EditShort = false;
        bool UpShort = false;
        bool DownShort = false;
        bool MoveLeft = false;
        bool DeleteLong = false;
        bool EditLong = false;
        bool UpLong = false;
        bool DownLong = false;
    };
    // The source of a new leg: a TerminalCode, negative for none.
    using ChooseTerminal = std::function<int()>;
    // Shows the dialog of the leg's terminal on the leg; true on OK, after the dialog wrote the
    // leg and, for a MetaTrader leg, the signal-leg flag.
    using ShowLegDialog = std::function<bool(TradeInstrument& leg, bool& signalLeg)>;

    ComplexInstrumentSettings(ChooseTerminal chooseTerminal, ShowLegDialog showLegDialog);

    // structure: the copy to edit, kept by reference until the dialog ends.
    void LoadStructure(TradingStructure& structure, SessionTimes session);

    // side < 0: the short list, else the long list. An item's text is its leg's code.
    std::vector<std::string> Items(int side) const;
    // The selected index of a list, -1 for none.
    int Selected(int side) const;
    // Selects an item; an index outside the list selects none.
    void Select(int side, int index);
    Buttons UpdateButtons() const;

    // Each does nothing without the selection it needs.
    void AddLeg(int side);
    void EditLeg(int side);
    void DeleteLeg(int side);
    void MoveRight(); // the selected short leg to the end of the long list
    void MoveLeft();  // the selected long leg to the end of the short list
    void Up(int side);
    void Down(int side);

    SessionTimes Session;

private:
    TradeInstrument* SelectedLeg(int side) const;
    void Move(int fromSide);

    ChooseTerminal chooseTerminal_;
    ShowLegDialog showLegDialog_;
    TradingStructure* structure_ = nullptr;
    int selectedShort_ = -1;
    int selectedLong_ = -1;
};

} // namespace kalvoris
