#pragma once

#include "project/dialogs/CommonSettings.h"
#include "project/dialogs/ComplexInstrumentSettings.h"
#include "project/dialogs/TerminalSelection.h"

class QWidget;

namespace kalvoris {

class MainWindowServices;
class ProjectHost;
class TLocalizator;
class TradeInstrument;
class TradingStructure;
struct ProjectSettings;

// The settings dialogs as the commands and the wizards open them: each shows its dialog modally,
// centred on parent, and returns whether the user confirmed with OK.

// The source of a new leg: its TerminalCode, or -1 when the user closed the choice.
int ShowTerminalSelection(QWidget* parent, TLocalizator& localizator,
                          const TerminalAvailability& available);

// The dialog of the leg's terminal, on the leg itself: on OK the dialog's fields are written into
// the leg and, for a MetaTrader leg, the "execute first" flag into signalLeg; otherwise nothing is
// written. A QuoteSpeed leg has no dialog: false at once.
bool ShowLegDialog(QWidget* parent, TLocalizator& localizator, TradeInstrument& leg,
                   bool& signalLeg);

// The trading instrument dialog on structure, a copy of the project's (TradingStructure::Clone).
// Legs are added, edited, deleted and moved in the copy whatever the answer; on OK session holds
// the edited session times. The caller compares the copy with the project and applies it.
bool ShowTradeInstrumentDialog(QWidget* parent, TLocalizator& localizator,
                               const TerminalAvailability& available, TradingStructure& structure,
                               ComplexInstrumentSettings::SessionTimes& session);

// The common settings dialog on values (CommonSettingsValues::FromProject); on OK values holds
// the edited settings (the restart notice of a changed DDE service name is shown through
// services). The caller applies them: CommonSettingsValues::ApplyTo, then the time frame, the
// system id and the chart period as its reconfiguration needs.
bool ShowCommonSettingsDialog(QWidget* parent, TLocalizator& localizator,
                              MainWindowServices& services, CommonSettingsValues& values);

// The two commands of the "Настройки" menu as they open the dialogs on the project.

// The common settings on the project's values, the chart timer's interval and the two places; on
// OK every setting but the two is written into the project (CommonSettingsValues::ApplyTo) and
// the interval into the chart timer, and the time frame and system id go into their places for
// the caller's reconfiguration.
bool ShowCommonSettingsDialog(QWidget* parent, TLocalizator& localizator,
                              MainWindowServices& services, TradingStructure& structure,
                              ProjectSettings& settings, ProjectHost& chartTimer, int& timeFrame,
                              int& systemId);

// The trading instrument dialog on the copy; on OK the session times are written into settings.
bool ShowTradeInstrumentDialog(QWidget* parent, TLocalizator& localizator,
                               const TerminalAvailability& available, TradingStructure& copy,
                               ProjectSettings& settings);

} // namespace kalvoris
