// The window's close when a file of the project cannot be written: the error box comes while the
// window still stands, and nothing is left waiting once it is answered.
#include "MainFormFixture.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/structure/ProjectSettings.h"
#include "engine/Engine.h"
#include "support/ModalDialogDriver.h"

#include <QMessageBox>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

using CloseSave = MainFormFixture;

TEST_F(CloseSave, ADataFileThatCannotBeWrittenIsReportedWhileTheWindowStands) {
    CopyLanguage("English");
    program.Write("p.ini", "[Common]\r\nSystemID=3\r\nDataFileName=gone/data.txt\r\n");
    program.Write("Kalvoris.ini", "[CurrentSettings]\r\nSettingsFile=p.ini\r\n");
    TMainForm& f = Create("English");
    ASSERT_EQ(f.engine().Settings().ProjectFileName, program.File("p.ini"));
    // The real box, not the fixture's note of it.
    f.QtServices().Message = nullptr;
    bool windowStood = false;
    QString text;
    int boxes = 0;
    OnNextModal<QMessageBox>([&](QMessageBox* box) {
        ++boxes;
        windowStood = f.isVisible();
        text = box->text();
        box->accept();
    });
    f.show();
    f.close();
    // Shown and answered during the close itself, not put off until the window has gone.
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(windowStood);
    EXPECT_TRUE(text.contains("data.txt")) << text.toStdString();
}

} // namespace
