/*
 * Opens each settings dialog modally on the stack and copies its edits back into the caller's
 * objects only when exec returns Accepted. ShowLegDialog asks LegDialogChoice which form fits the
 * leg's terminal, then runs the same load, exec and save sequence on that form.
 * ShowTradeInstrumentDialog gives the complex-instrument form two callbacks that call
 * ShowTerminalSelection and ShowLegDialog, so those dialogs open over that form. The two
 * project-level overloads wrap the value-level ones: they build the input from the project, run
 * the dialog, then write the result into settings, the chart timer and the out parameters.
 */
#include "project/forms/SettingsDialogs.h"

#include "core/services/ProjectHost.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradeInstrument.h"
#include "project/dialogs/LegDialogChoice.h"
#include "project/forms/TCommonSettingsForm.h"
#include "project/forms/TComplexInstrumentSettingsForm.h"
#include "project/forms/TInstrumentSettingsForm.h"
#include "project/forms/TIntegralInstrumentSettingsForm.h"
#include "project/forms/TMTInstrumentSettingsForm.h"
#include "project/forms/TRithmicInstrumentSettingsForm.h"
#include "project/forms/TSimpleLeadingInstrumentSettingsForm.h"
#include "project/forms/TTerminalSelectionForm.h"
#include "project/localization/TLocalizator.h"

#include <QComboBox>

namespace kalvoris {

int ShowTerminalSelection(QWidget* parent, TLocalizator& localizator,
                          const TerminalAvailability& available) {
    // Result() is read whatever exec returned, so the form alone decides what a closed choice
    // yields.
    TTerminalSelectionForm form(parent, localizator, available);
    form.exec();
    return form.Result();
}

bool ShowLegDialog(QWidget* parent, TLocalizator& localizator, TradeInstrument& leg,
                   bool& signalLeg) {
    // In every case SaveInstrument runs only after exec returned Accepted. A cancelled dialog
    // therefore returns false before any save.
    switch (LegDialogChoice::KindOf(leg.Terminal)) {
    case LegDialogKind::Quik: {
        TInstrumentSettingsForm form(parent);
        form.LoadInstrument(localizator, leg);
        if (form.exec() != QDialog::Accepted)
            return false;
        form.SaveInstrument(leg);
        return true;
    }
    case LegDialogKind::MetaTrader: {
        TMTInstrumentSettingsForm form(parent);
        // Only the MetaTrader form reads and writes signalLeg; the other kinds leave it as the
        // caller passed it.
        form.LoadInstrument(localizator, leg, signalLeg);
        if (form.exec() != QDialog::Accepted)
            return false;
        form.SaveInstrument(leg, signalLeg);
        return true;
    }
    case LegDialogKind::Rithmic: {
        TRithmicInstrumentSettingsForm form(parent);
        form.LoadInstrument(localizator, leg);
        if (form.exec() != QDialog::Accepted)
            return false;
        form.SaveInstrument(leg);
        return true;
    }
    case LegDialogKind::Integral: {
        TIntegralInstrumentSettingsForm form(parent);
        form.LoadInstrument(localizator, leg);
        if (form.exec() != QDialog::Accepted)
            return false;
        form.SaveInstrument(leg);
        return true;
    }
    case LegDialogKind::SimpleLeading: {
        TSimpleLeadingInstrumentSettingsForm form(parent);
        form.LoadInstrument(localizator, leg);
        // The name from LeadingName is added after LoadInstrument, together with the current
        // language name.
        form.AddTerminalName(LegDialogChoice::LeadingName(leg.Terminal),
                             localizator.LanguageName());
        // When the terminal's time source is fixed, the combo still shows the loaded value but
        // cannot be changed.
        if (LegDialogChoice::TimeSourceFixed(leg.Terminal))
            form.TimeSourceCombo->setEnabled(false);
        if (form.exec() != QDialog::Accepted)
            return false;
        form.SaveInstrument(leg);
        return true;
    }
    // The None kind shows no dialog and falls through to the final false.
    case LegDialogKind::None:
        break;
    }
    return false;
}

bool ShowTradeInstrumentDialog(QWidget* parent, TLocalizator& localizator,
                               const TerminalAvailability& available, TradingStructure& structure,
                               ComplexInstrumentSettings::SessionTimes& session) {
    // The callbacks capture form by reference and it is set to &dialog before exec, so leg and
    // terminal dialogs opened from the form are parented to it. A callback run before that
    // assignment would pass nullptr as the parent.
    TComplexInstrumentSettingsForm* form = nullptr;
    TComplexInstrumentSettingsForm dialog(
        parent, [&] { return ShowTerminalSelection(form, localizator, available); },
        [&](TradeInstrument& leg, bool& signalLeg) {
            return ShowLegDialog(form, localizator, leg, signalLeg);
        });
    form = &dialog;
    // structure is passed by reference, so leg edits land in the caller's object even on Cancel.
    // Only session is guarded by the Accepted check.
    dialog.LoadStructure(localizator, structure, session);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    session = dialog.Session();
    return true;
}

bool ShowCommonSettingsDialog(QWidget* parent, TLocalizator& localizator,
                              MainWindowServices& services, CommonSettingsValues& values) {
    TCommonSettingsForm form(parent, services);
    form.LoadSettings(localizator, values);
    if (form.exec() != QDialog::Accepted)
        return false;
    values = form.Values();
    return true;
}

bool ShowCommonSettingsDialog(QWidget* parent, TLocalizator& localizator,
                              MainWindowServices& services, TradingStructure& structure,
                              ProjectSettings& settings, ProjectHost& chartTimer, int& timeFrame,
                              int& systemId) {
    // loaded is kept unedited and handed to ApplyTo next to the edited values. SystemID is
    // overwritten from the caller's systemId rather than kept from FromProject.
    CommonSettingsValues loaded = CommonSettingsValues::FromProject(
        structure, settings, timeFrame, chartTimer.ChartTimerInterval());
    loaded.SystemID = systemId;
    CommonSettingsValues values = loaded;
    if (!ShowCommonSettingsDialog(parent, localizator, services, values))
        return false;
    // ApplyTo writes into structure and settings. The chart period, time frame and system id are
    // then written separately: period into the timer, the other two into the out parameters.
    values.ApplyTo(structure, settings, loaded);
    chartTimer.SetChartTimerInterval(values.ChartUpdatePeriodMs);
    timeFrame = values.TimeFrame;
    systemId = values.SystemID;
    return true;
}

bool ShowTradeInstrumentDialog(QWidget* parent, TLocalizator& localizator,
                               const TerminalAvailability& available, TradingStructure& copy,
                               ProjectSettings& settings) {
    // The session is seeded from settings and written back only on OK, so Cancel leaves both times
    // untouched.
    ComplexInstrumentSettings::SessionTimes session{settings.SessionOpenTime,
                                                    settings.SessionCloseTime};
    if (!ShowTradeInstrumentDialog(parent, localizator, available, copy, session))
        return false;
    settings.SessionOpenTime = session.OpenTime;
    settings.SessionCloseTime = session.CloseTime;
    return true;
}

} // namespace kalvoris
