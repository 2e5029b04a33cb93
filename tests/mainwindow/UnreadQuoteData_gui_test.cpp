// A quote data file that failed to load at the start, in the main window: closing the window
// leaves it as it was and the log says so once; once the user clears the data, the close writes
// the file again.
#include "MainFormFixture.h"

#include <QAction>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

const char kProject[] = "[Common]\r\nSystemID=5\r\nDataFileName=data.txt\r\n"
                        "[TQBR_SBER]\r\nClassCode=TQBR\r\nSecCode=SBER\r\nSpredSide=-1\r\n"
                        "CollectData=1\r\n";
const char kHeader[] = "<DATE>,<TIME>,<BID>,<OFFER>,<0_SBER_BID>,<0_SBER_OFFER>\r\n";

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class UnreadQuoteData : public MainFormFixture {};

TEST_F(UnreadQuoteData, TheCloseLeavesItAsItWasUntilTheUserClearsTheData) {
    CopyLanguage("English");
    program.Write("p.ini", kProject);
    // The last project without a recent list: no start dialog.
    const std::string settings = "[CurrentSettings]\r\nLanguage=English\r\nSettingsFile=p.ini\r\n";
    program.Write("Kalvoris.ini", settings);
    // 54 lines, one header name changed: nothing of it loads.
    std::string broken = "<DATE>,<TIME>,<BID>,<OFFERS>,<0_SBER_BID>,<0_SBER_OFFER>\r\n";
    for (int i = 0; i < 53; ++i)
        broken += "20260105," + std::to_string(100000 + i) + ",1,2,3,4\r\n";
    const std::string data = program.Write("data.txt", broken);
    const std::string left = "The file could not be read and is left as it was: " + data;

    TMainForm& first = Create("English");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error loading file data.txt");
    first.close();
    form.reset();
    EXPECT_EQ(TempFolder::Read(data), broken);
    EXPECT_EQ(Occurrences(TempFolder::Read(program.File("p.log")), left), 1);
    EXPECT_NE(TempFolder::Read(program.File("p.ini")).find("SystemID=5"), std::string::npos);

    program.Write("Kalvoris.ini", settings);
    TMainForm& second = Create("English");
    second.Commands().Action("AClearData")->trigger();
    second.close();
    form.reset();
    EXPECT_EQ(TempFolder::Read(data), kHeader);
}

} // namespace
