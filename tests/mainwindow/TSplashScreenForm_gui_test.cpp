// The splash window in both languages: its picture size, its text, and what a user sees.
#include "mainwindow/TSplashScreenForm.h"

#include "project/localization/TLocalizator.h"
#include "support/TempFolder.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <cstdlib>

using namespace kalvoris;

namespace {

// The first case gives no language, so the localizator stays as made and the Russian text is
// expected; the English case reads Label1_Caption from the English.lng written into the folder
// above.
TEST(TSplashScreenForm, ShowsItsPictureAndTheLoadingTextOfTheLanguage) {
    test::TestApplication();
    TempFolder folder;
    folder.Write("English.lng", "[SplashScreenForm]\r\nLabel1_Caption=Loading data ...\r\n");
    struct Case {
        const char* language;
        const char* text;
    };
    for (const Case& c : {Case{"", "Загрузка данных ..."}, Case{"English", "Loading data ..."}}) {
        TLocalizator localizator(folder.Path());
        if (*c.language) {
            ASSERT_TRUE(localizator.SetLanguage(c.language));
        }
        TSplashScreenForm splash(&localizator);
        splash.show();
        // The window and the grabbed picture must both be 277 by 184, so the picture is drawn at
        // the window's full size.
        EXPECT_EQ(splash.size(), QSize(277, 184));
        EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(splash.Label1()->text().toStdString(), c.text);
        const QPixmap picture = splash.grab();
        EXPECT_EQ(picture.size(), QSize(277, 184));
        // The text fits inside the picture.
        EXPECT_LE(QFontMetrics(splash.Label1()->font()).horizontalAdvance(splash.Label1()->text()),
                  splash.Label1()->width());
        // Pictures are saved only when KALVORIS_PICTURES names a folder; the case with no language
        // is saved as splash-Russian.png.
        if (const char* pictures = std::getenv("KALVORIS_PICTURES"))
            picture.save(
                QString("%1/splash-%2.png").arg(pictures, *c.language ? c.language : "Russian"));
    }
}

} // namespace
