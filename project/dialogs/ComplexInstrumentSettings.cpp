/*
 * Edits the legs of a trading structure through two lists chosen by the sign of side: negative for
 * the short list, anything else for the long list, with one selection per list. LoadStructure must
 * come first; before it, every action does nothing and every query is empty. A leg is held both in
 * Instruments and in one side list: adding pushes into both, deleting removes from both, and
 * moving changes only the side list and SpredSide. The two callbacks choose a new leg's terminal
 * and show the leg dialog.
 */
#include "project/dialogs/ComplexInstrumentSettings.h"

#include "core/structure/TradingStructure.h"
#include "project/dialogs/LegDialogChoice.h"

#include <memory>

namespace kalvoris {

namespace {

DynArray<TradeInstrument*>& SideList(TradingStructure& structure, int side) {
    // Side 0 counts as long.
    return side < 0 ? structure.ShortLegs : structure.LongLegs;
}

} // namespace

ComplexInstrumentSettings::ComplexInstrumentSettings(ChooseTerminal chooseTerminal,
                                                     ShowLegDialog showLegDialog)
    : chooseTerminal_(std::move(chooseTerminal)), showLegDialog_(std::move(showLegDialog)) {}

void ComplexInstrumentSettings::LoadStructure(TradingStructure& structure, SessionTimes session) {
    structure_ = &structure;
    Session = session;
    // Selections from an earlier structure would not fit the new one, so both are cleared.
    selectedShort_ = -1;
    selectedLong_ = -1;
}

std::vector<std::string> ComplexInstrumentSettings::Items(int side) const {
    std::vector<std::string> items;
    if (!structure_)
        return items;
    for (TradeInstrument* leg : SideList(*structure_, side))
        items.push_back(leg ? leg->SecCode : std::string());
    return items;
}

int ComplexInstrumentSettings::Selected(int side) const {
    return side < 0 ? selectedShort_ : selectedLong_;
}

void ComplexInstrumentSettings::Select(int side, int index) {
    // Without a structure every list counts as empty, so any index selects none.
    const int count = structure_ ? SideList(*structure_, side).Count : 0;
    if (index < 0 || index >= count)
        index = -1;
    (side < 0 ? selectedShort_ : selectedLong_) = index;
}

ComplexInstrumentSettings::Buttons ComplexInstrumentSettings::UpdateButtons() const {
    Buttons buttons;
    if (!structure_)
        return buttons;
    const int lastShort = structure_->ShortLegs.Count - 1;
    const int lastLong = structure_->LongLegs.Count - 1;
    // Moving right, deleting and editing on the short side need only a short selection.
    buttons.MoveRight = buttons.DeleteShort = buttons.EditShort = selectedShort_ >= 0;
    buttons.UpShort = selectedShort_ > 0;
    // Down needs a selection before the last item.
    buttons.DownShort = selectedShort_ >= 0 && selectedShort_ < lastShort;
    buttons.MoveLeft = buttons.DeleteLong = buttons.EditLong = selectedLong_ >= 0;
    buttons.UpLong = selectedLong_ > 0;
    buttons.DownLong = selectedLong_ >= 0 && selectedLong_ < lastLong;
    return buttons;
}

TradeInstrument* ComplexInstrumentSettings::SelectedLeg(int side) const {
    if (!structure_)
        return nullptr;
    return structure_->GetInstrument(side, Selected(side));
}

void ComplexInstrumentSettings::AddLeg(int side) {
    if (!structure_ || !chooseTerminal_ || !showLegDialog_)
        return;
    // A negative code means no terminal was chosen.
    const int code = chooseTerminal_();
    if (code < 0)
        return;
    // The new leg is owned here until the dialog returns OK; on cancel or a kind with no dialog,
    // it is destroyed.
    std::unique_ptr<TradeInstrument> leg = LegDialogChoice::NewLeg(code, side);
    const LegDialogKind kind = LegDialogChoice::KindOf(code);
    bool signalLeg = false;
    if (kind == LegDialogKind::None || !showLegDialog_(*leg, signalLeg))
        return;
    TradeInstrument* added = leg.get();
    structure_->Instruments.Push(added);
    // Released only after the Push, so the unique_ptr still owns the leg until Instruments holds
    // it.
    leg.release();
    SideList(*structure_, side).Push(added);
    // Only a MetaTrader leg is offered the signal-leg flag.
    if (signalLeg && kind == LegDialogKind::MetaTrader)
        structure_->SignalInstrument = added;
}

void ComplexInstrumentSettings::EditLeg(int side) {
    TradeInstrument* leg = SelectedLeg(side);
    if (!leg || !showLegDialog_)
        return;
    const LegDialogKind kind = LegDialogChoice::KindOf(leg->Terminal);
    if (kind == LegDialogKind::None)
        return;
    // The dialog works on a clone, so a cancel leaves the leg untouched; Source is carried to the
    // clone and back apart from Clone and Assign.
    std::unique_ptr<TradeInstrument> work = leg->Clone();
    work->Source = leg->Source;
    const bool wasSignal = leg == structure_->SignalInstrument;
    bool signalLeg = wasSignal;
    if (!showLegDialog_(*work, signalLeg))
        return;
    leg->Assign(*work);
    leg->Source = work->Source;
    // The signal leg changes only when the flag changed: clearing is allowed for any kind, setting
    // only for a MetaTrader leg.
    if (signalLeg != wasSignal && (!signalLeg || kind == LegDialogKind::MetaTrader))
        structure_->SignalInstrument = signalLeg ? leg : nullptr;
}

void ComplexInstrumentSettings::DeleteLeg(int side) {
    TradeInstrument* leg = SelectedLeg(side);
    if (!leg)
        return;
    // The signal pointer is cleared first so it never names a removed leg.
    if (structure_->SignalInstrument == leg)
        structure_->SignalInstrument = nullptr;
    const int index = Selected(side);
    SideList(*structure_, side).DeleteRange(index, index);
    // The leg is found again in Instruments by identity; if it is not there, only the side list
    // loses it.
    const int slot = structure_->IndexOfInstrument(leg);
    if (slot >= 0)
        structure_->Instruments.DeleteRange(slot, slot);
    Select(side, -1);
}

void ComplexInstrumentSettings::Move(int fromSide) {
    TradeInstrument* leg = SelectedLeg(fromSide);
    if (!leg)
        return;
    const int index = Selected(fromSide);
    // A leg moved from the short side (-1) gets SpredSide 1, and the reverse.
    leg->SpredSide = -fromSide;
    SideList(*structure_, fromSide).DeleteRange(index, index);
    SideList(*structure_, -fromSide).Push(leg);
    // The source list's selection is cleared; the moved leg is not selected in the target list.
    Select(fromSide, -1);
}

void ComplexInstrumentSettings::MoveRight() {
    Move(-1);
}

void ComplexInstrumentSettings::MoveLeft() {
    Move(1);
}

void ComplexInstrumentSettings::Up(int side) {
    const int index = Selected(side);
    if (!structure_ || index <= 0)
        return;
    // Swaps with the item above and keeps the same leg selected.
    SideList(*structure_, side).Swap(index - 1, index);
    Select(side, index - 1);
}

void ComplexInstrumentSettings::Down(int side) {
    const int index = Selected(side);
    // The last item, or no selection, cannot move down.
    if (!structure_ || index < 0 || index >= SideList(*structure_, side).Count - 1)
        return;
    SideList(*structure_, side).Swap(index, index + 1);
    Select(side, index + 1);
}

} // namespace kalvoris
