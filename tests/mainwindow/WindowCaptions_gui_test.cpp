// What the desktop shows as the caption of every window the program opens: each window its own
// caption, in the chosen language, never followed by the main window's title.
#include "MainFormFixture.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "mainwindow/TProgressForm.h"
#include "project/forms/SettingsDialogs.h"
#include "script/TVariantList.h"
#include "support/DesktopCaption.h"
#include "support/ModalDialogDriver.h"
#include "support/QuikLeg.h"

#include <QDialog>

#include <map>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

// Fixture that takes the language name as its parameter. It fills two maps keyed by the name
// passed to Note: one with each dialog's own window title, one with the caption the desktop shows
// for it. A second Note under the same name overwrites the first.
class WindowCaptions : public MainFormFixture, public ::testing::WithParamInterface<const char*> {
protected:
    // Opens a window through open, notes its own title and the desktop's caption, closes it.
    void Note(const std::string& name, const std::function<void()>& open) {
        // The handler stores both texts before it rejects the dialog, while the dialog still
        // exists. Rejecting ends the dialog so that the call inside open can return.
        OnNextModal<QDialog>([this, name](QDialog* dialog) {
            own[name] = dialog->windowTitle().toStdString();
            shown[name] = DesktopCaption::Of(*dialog);
            dialog->reject();
        });
        open();
        // An entry in shown exists only if the handler ran. A missing entry therefore means the
        // call never opened a modal dialog.
        EXPECT_TRUE(shown.count(name)) << name << " did not open";
    }

    std::map<std::string, std::string> own;
    std::map<std::string, std::string> shown;
};

TEST_P(WindowCaptions, EveryWindowShowsItsOwnCaption) {
    // Both language files are copied, so the parameter written as Language into Kalvoris.ini can
    // name either one.
    const std::string language = GetParam();
    CopyLanguage("Russian");
    CopyLanguage("English");
    program.Write("Kalvoris.ini", "[CurrentSettings]\nLanguage=" + language + "\n");
    TMainForm& f = Create("Russian");
    f.show();
    // A project whose title is long and names legs, as a trader's would.
    f.engine().Structure().SystemID = 12;
    AddQuikLeg(f.engine().Structure(), "SBER", -1);
    AddQuikLeg(f.engine().Structure(), "SBERP", 1);
    f.Services().UpdateTitle();
    const std::string title = "Kalvoris 2.2 - ID:12 - [SBER - SBERP]";

    MainCommands& windows = f.Commands();
    Note("start", [&] {
        int choice = 0;
        windows.ShowStartDialog({program.File("Kalvoris.ini")}, true, choice);
    });
    Note("wizard selection", [&] { windows.ChooseWizard(); });
    Note("arbitrage wizard", [&] { windows.ShowWizard(0); });
    Note("pair-trading wizard", [&] { windows.ShowWizard(1); });
    Note("common settings", [&] {
        int timeFrame = 0, systemId = 0;
        windows.ShowCommonSettings(timeFrame, systemId);
    });
    Note("trading instrument", [&] {
        TradingStructure copy;
        windows.ShowInstrumentSettings(copy);
    });
    TLocalizator& localizator = f.engine().Localizator();
    Note("terminal selection",
         [&] { ShowTerminalSelection(&f, localizator, TerminalAvailability{}); });
    // Each terminal constant gives its own entry named after its number. The Russian expectations
    // below use the keys leg 0, leg 1 and leg 5.
    for (int terminal : {TerminalQuik, TerminalMetaTrader, TerminalCqg}) {
        Note("leg " + std::to_string(terminal), [&] {
            TradeInstrument leg;
            leg.Terminal = static_cast<std::uint8_t>(terminal);
            bool signalLeg = false;
            ShowLegDialog(&f, localizator, leg, signalLeg);
        });
    }
    Note("code editor", [&] {
        std::string script, scriptFile, projectFile;
        windows.ShowCodeEditor(script, scriptFile, projectFile);
    });
    Note("script parameters", [&] {
        TVariantList variables;
        windows.ShowGlobalVariables(variables);
    });
    Note("tester", [&] { windows.ShowTester(); });

    // Every caption must equal the dialog's own title and must not contain the program name that
    // starts the main window's title. So no dialog shows the main title appended to its own.
    for (const auto& [name, caption] : shown) {
        EXPECT_EQ(caption, own[name]) << name;
        EXPECT_EQ(caption.find("Kalvoris 2.2"), std::string::npos) << name << ": " << caption;
    }
    // Exact texts are checked only in Russian. The pair-trading wizard and the code editor have no
    // entry here, so only the checks above apply to them.
    if (language == "Russian") {
        const std::map<std::string, std::string> expected = {
            {"start", "Проекты Kalvoris"},
            {"wizard selection", "Мастер создания проекта"},
            {"arbitrage wizard", "Мастер создания проекта"},
            {"common settings", "Общие настройки"},
            {"trading instrument", "Настройки торгового инструмента"},
            {"terminal selection", "Выберите терминал"},
            {"leg 0", "Настройки инструмента Quik"},
            {"leg 1", "Настройки инструмента MetaTrader"},
            {"leg 5", "Настройки инструмента CQG"},
            {"script parameters", "Параметры скрипта"},
            {"tester", "Тестер скрипта"},
        };
        for (const auto& [name, caption] : expected)
            EXPECT_EQ(shown[name], caption) << name;
    }

    // The progress window too, and the main window keeps exactly its title all along.
    f.ShowProgress(0, 1);
    // ShowProgress leaves a TProgressForm as a child of the window, so findChild can reach it
    // before CloseProgress.
    auto* progress = f.findChild<TProgressForm*>();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(DesktopCaption::Of(*progress), progress->windowTitle().toStdString());
    f.CloseProgress();
    EXPECT_EQ(DesktopCaption::Of(f), title);
}

// The name generator turns each parameter into the test's suffix, Russian or English.
INSTANTIATE_TEST_SUITE_P(Languages, WindowCaptions, ::testing::Values("Russian", "English"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
