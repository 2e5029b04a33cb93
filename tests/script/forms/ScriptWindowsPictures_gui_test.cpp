// Every script window in Russian and English as the user sees it: painted, its captions the
// language file's, none of them cut off. With KALVORIS_PICTURES_DIR naming a folder, each window
// is also saved there as a PNG file for a look by eye.
#include "script/forms/ScriptWindows.h"

#include "core/series/indicators/TBBandSerieFunction.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "platform/text/FormatSettings.h"
#include "platform/thread/CriticalSection.h"
#include "project/localization/TLocalizator.h"
#include "script/TVariantList.h"
#include "script/forms/TCodeEditorForm.h"
#include "script/forms/TGlobalVariablesEditorForm.h"

#include "support/FakeChart.h"
#include "support/SeriesTestKit.h"
#include "support/TempFolder.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

using namespace kalvoris;

namespace {

// The captions a language file gives the components of one window: "<name>_Caption" keys.
std::map<QString, QString> FileCaptions(const std::string& path, const QString& section) {
    std::map<QString, QString> captions;
    QFile file(QString::fromStdString(path));
    // A missing or unreadable file gives an empty map, so Look then compares no caption with the
    // file.
    if (!file.open(QIODevice::ReadOnly))
        return captions;
    bool inSection = false;
    for (QString line : QString::fromUtf8(file.readAll()).split('\n')) {
        line = line.trimmed();
        // A header switches reading on only when it names exactly the requested section, and any
        // other header switches it off again.
        if (line.startsWith('[')) {
            inSection = line == "[" + section + "]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // equals > 0 skips lines with no '=' or with '=' first. chopped(8) drops the eight
        // characters of "_Caption", so "OkB_Caption=OK" maps "OkB" to "OK".
        if (inSection && equals > 0 && line.left(equals).endsWith("_Caption"))
            captions[line.left(equals).chopped(8)] = line.mid(equals + 1);
    }
    return captions;
}

bool HasCyrillic(const QString& text) {
    // An empty text holds no Cyrillic and gives false.
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

// The caption a component shows; null for one that shows none.
QString ShownCaption(QWidget* widget, QWidget* window) {
    // The window itself reports its title. Otherwise buttons, labels and group boxes report their
    // own text. A widget that is a page of any tab widget in the window reports its tab text.
    // Everything else gives a null string, which Look uses to tell "shows no caption" from "shows
    // an empty one".
    if (widget == window)
        return window->windowTitle();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget))
        return box->title();
    for (auto* tabs : window->findChildren<QTabWidget*>()) {
        if (const int index = tabs->indexOf(widget); index >= 0)
            return tabs->tabText(index);
    }
    return {};
}

// The room a component gives its text, and the room the text takes; -1 when not measured.
std::pair<int, int> TextRoom(QWidget* widget, const QString& text) {
    const QFontMetrics metrics = widget->fontMetrics();
    // Mnemonic '&' markers are not drawn, so they are removed before measuring.
    const int needed = metrics.horizontalAdvance(QString(text).remove('&'));
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Rich text is not measured, and {-1, -1} lets the size check pass and skips the paint
        // check.
        if (Qt::mightBeRichText(text) || label->textFormat() == Qt::RichText)
            return {-1, -1};
        // The label's margin is taken off each side of its contents rectangle.
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        // A wrapping label can spread text over lines, so the heights are compared instead: the
        // wrapped text's bounding height against the room's height.
        if (label->wordWrap())
            return {room.height(), metrics.boundingRect(room, Qt::TextWordWrap, text).height()};
        return {room.width(), needed};
    }
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))
        return {widget->width(), widget->sizeHint().width()};
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        // The style gives the contents area for this text. The icon width is subtracted only when
        // the button has an icon, since the bool multiplies as 0 or 1.
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        return {contents.width() - button->iconSize().width() * !button->icon().isNull(), needed};
    }
    if (auto* box = qobject_cast<QGroupBox*>(widget))
        return {box->width(), needed};
    return {-1, -1};
}

// Shows a window and looks at it as a user would: it is painted, every caption its language
// file gives is shown as the file has it, no caption is empty or cut off and each one is painted.
void Look(QWidget& window, const std::string& name, const std::string& languageFile, bool russian) {
    SCOPED_TRACE(name);
    window.show();
    // Pending show and layout events are processed before the grab, so the picture is of the
    // laid-out window.
    QCoreApplication::processEvents();
    const QImage shown = window.grab().toImage();
    ASSERT_FALSE(shown.isNull());
    // A rectangle counts as painted when, after clipping to the picture, it holds at least two
    // different pixel colours. A single flat colour, or a rectangle wholly outside the picture,
    // means nothing was drawn there.
    const auto painted = [&](QRect rect) {
        rect = rect.intersected(shown.rect());
        if (rect.isEmpty())
            return false;
        const QRgb first = shown.pixel(rect.topLeft());
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (shown.pixel(x, y) != first)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(painted(shown.rect()));
    EXPECT_FALSE(window.windowTitle().isEmpty());

    const std::map<QString, QString> captions = FileCaptions(languageFile, window.objectName());
    // In Russian the window speaks Russian; in English no Russian text is left over.
    QStringList cyrillic;
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    // The window goes first, so its title takes the same checks as every component.
    widgets.prepend(&window);
    for (QWidget* widget : widgets) {
        // A hidden component is still looked at when it shows a caption, for example a tab page
        // that is not current, so its text is compared with the file and scanned for Cyrillic. It
        // is not measured.
        if (widget != &window && !widget->isVisibleTo(&window) &&
            ShownCaption(widget, &window).isNull())
            continue;
        const QString caption = ShownCaption(widget, &window);
        const std::string what =
            widget->objectName().toStdString() + " \"" + caption.toStdString() + "\"";
        if (auto it = captions.find(widget->objectName()); it != captions.end()) {
            // '&' is removed on both sides, so only the visible text must match.
            EXPECT_EQ(QString(caption).remove('&'), QString(it->second).remove('&')) << what;
            EXPECT_FALSE(caption.isEmpty()) << what;
        }
        if (HasCyrillic(caption))
            cyrillic << caption;
        // Only visible components other than the window, with non-empty text, are measured and
        // checked for paint.
        if (caption.isEmpty() || widget == &window || !widget->isVisibleTo(&window))
            continue;
        const auto [room, needed] = TextRoom(widget, caption);
        // Unmeasured components give -1 against -1 and pass.
        EXPECT_LE(needed, room) << what << " is cut off";
        // A negative room means unmeasured, so the paint check follows only measured components,
        // and group boxes are left out of it.
        if (room >= 0 && !qobject_cast<QGroupBox*>(widget)) {
            EXPECT_TRUE(painted(QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size())))
                << what << " is not painted";
        }
    }

    if (russian)
        EXPECT_FALSE(cyrillic.isEmpty());
    else
        EXPECT_TRUE(cyrillic.isEmpty()) << cyrillic.join(" | ").toStdString();

    if (const char* dir = std::getenv("KALVORIS_PICTURES_DIR")) {
        // Pictures are written only when the variable is set, as e.g. "tester_report_Russian.png".
        EXPECT_TRUE(shown.save(QString::fromStdString(std::string(dir) + "/" + name + ".png")));
    }
}

TEST(ScriptWindows, ShowEveryCaptionWholeInBothLanguages) {
    test::TestApplication();
    FormatSettings settings;
    settings.ShortDateFormat = "dd/mm/yyyy";
    settings.DateSeparator = '.';
    SetCurrentFormatSettings(settings);

    for (const char* language : {"Russian", "English"}) {
        TempFolder dir;
        // The localizator can write missing keys back into the file it reads, as the editor test
        // shows. The shipped language file is therefore copied into a temporary folder and loaded
        // from there.
        const std::string source =
            std::string(KALVORIS_SOURCE_DIR) + "/lng/" + language + "/ScriptForms.lng";
        const std::string file = dir.File(std::string(language) + ".lng");
        std::filesystem::copy_file(source, file);
        const bool russian = std::string(language) == "Russian";
        TLocalizator localizator(dir.Path());
        ASSERT_TRUE(localizator.SetLanguage(language));
        const std::string suffix = std::string("_") + language;

        // Tester with the results of a few trades.
        TTimeSeriesSet set;
        AddSpreadGroups(set);
        std::vector<double> bids, offers;
        // Forty quotes on one date, one minute apart: i/60 is 0 throughout, so times run 100000,
        // 100100 … 103900. Bids vary, e.g. i=3 gives 100 + 21%11 - 0.6 = 109.4, and each offer is
        // one above its bid.
        for (int i = 0; i < 40; ++i) {
            set.Dates.Push(20240105);
            set.Times.Push(100000 + (i / 60) * 10000 + (i % 60) * 100);
            bids.push_back(100 + (i * 7 % 11) - i / 5.0);
            offers.push_back(bids.back() + 1);
        }
        SetValues(*set.BidSerie(), bids);
        SetValues(*set.OfferSerie(), offers);
        TradingStructure structure;
        TMultiTimeSerie* legGroup = AddGroup(set, "ES", {"Bid", "Offer"}, false);
        auto* leg = new TradeInstrument();
        leg->SecCode = "ES";
        leg->Account = 71;
        leg->SpredSide = 1;
        leg->CollectData = 1;
        leg->Series = legGroup;
        structure.Instruments.Push(leg);
        structure.LongLegs.Push(leg);
        TSystemTester tester;
        tester.Series = &set;
        tester.StartIndex = 0;
        tester.EndIndex = 39;
        tester.Commission = 0.5;
        tester.StartTest(5);
        for (int i = 0; i < 39; ++i) {
            tester.Step();
            // Positions change at i = 1, 7, 13, 19, 25, 31, 37. Those with i%12 == 1 (1, 13, 25,
            // 37) go to 2, and the rest to -1, so trades alternate before the final flattening to
            // 0.
            if (i % 6 == 1)
                tester.ChangePosition(i % 12 == 1 ? 2 : -1);
        }
        tester.ChangePosition(0);
        SharedLocks locks;
        PlainMainWindowServices services;
        TesterWindowContext context{tester, set, structure, locks, nullptr, services, localizator};
        TTesterForm tester_form(context);
        tester_form.PrepareTester();
        auto* pages = tester_form.findChild<QTabWidget*>("PageControl");
        const char* pageNames[] = {"settings", "report", "trades", "chart"};
        // Each of the four tester pages is made current and looked at as its own picture.
        for (int page = 0; page < 4; ++page) {
            pages->setCurrentIndex(page);
            Look(tester_form, std::string("tester_") + pageNames[page] + suffix, file, russian);
        }

        std::string scriptFile = dir.Write("script.txt", "");
        std::string project = dir.File("p.kvp");
        // A short script with comments, a string and CRLF line ends gives the editor text to show.
        std::string text = "/* Spread reversion */\r\nvar level;\r\n\r\nmain() {\r\n"
                           "  // buy below the band\r\n  if (bid() < level) { buyspread(1); }\r\n"
                           "  ELSE { print(\"wait\"); }\r\n  return 0;\r\n}";
        TCodeEditorForm editor(localizator, scriptFile, project, text);
        editor.PrepareEditor();
        Look(editor, "editor" + suffix, file, russian);

        TVariantList globals;
        globals.AddVariable("level", Variant::fromReal(101.25));
        globals.AddVariable("symbol", Variant::fromText("SBER"));
        // A null global stands beside a real and a text one, so all three appear in the globals
        // window.
        globals.AddVariable("stop", Variant::null());
        TGlobalVariablesEditorForm globalsForm(globals, localizator);
        globalsForm.LoadVariables();
        Look(globalsForm, "globals" + suffix, file, russian);

        FakeSeriesChart chart;
        FakeChartMenu edit, remove;
        // The fake chart and menus are bound to the services before the indicator dialog is built,
        // as in the dialog rig.
        services.BindChart(&chart, &edit, &remove);
        CriticalSection lock;
        TBBandSerieFunction bands;
        bands.DataSet = &set;
        int result = 0;
        TFunctionParamsForm params({set, lock, services, localizator});
        params.BuildParamFrames(bands, result);
        Look(params, "indicator" + suffix, file, russian);
    }
}

} // namespace
