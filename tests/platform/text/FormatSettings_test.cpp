/*
 * Checks that FromSystemLocale turns the C locale's formats into the format letters used here, and
 * that what those formats write, TryStrToDate and TryStrToTime read back. It also checks that
 * SetCurrentFormatSettings changes what CurrentFormatSettings returns.
 */
#include "platform/text/FormatSettings.h"

#include "platform/text/DateTimeText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets LC_ALL for its lifetime, then restores the earlier value, or unsets it if there was none.
class EnvironmentLocale {
public:
    explicit EnvironmentLocale(const char* name) {
        if (const char* old = std::getenv("LC_ALL"))
            previous_ = old;
        setenv("LC_ALL", name, 1);
    }
    ~EnvironmentLocale() {
        if (previous_)
            setenv("LC_ALL", previous_->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

private:
    std::optional<std::string> previous_;
};

TEST(FormatSettings, TakesTheLocalesFormatsInOurLetters) {
    EnvironmentLocale locale("C");
    FormatSettings s = FormatSettings::FromSystemLocale();
    EXPECT_EQ(s.DecimalSeparator, '.');
    EXPECT_EQ(s.DateSeparator, '/');
    EXPECT_EQ(s.ShortDateFormat, "mm/dd/yy");
    EXPECT_EQ(s.TimeSeparator, ':');
    EXPECT_EQ(s.LongTimeFormat, "hh:nn:ss");
    // Month names are indexed from zero, so index 2 is March.
    EXPECT_EQ(s.ShortMonthNames[2], "Mar");

    // What the locale's formats write, our parsers read back.
    const TDateTime value = EncodeDate(2024, 3, 15) + EncodeTime(9, 5, 7, 0);
    TDateTime date = 0, time = 0;
    ASSERT_TRUE(TryStrToDate(FormatDateTime(s.ShortDateFormat, value, s), date, s));
    ASSERT_TRUE(TryStrToTime(FormatDateTime(s.LongTimeFormat, value, s), time, s));
    // The date and the time are parsed from separate texts, and their sum must equal the value
    // that was written, to the second.
    EXPECT_EQ(date + time, value);
}

TEST(FormatSettings, CurrentSettingsAreTheOnesSet) {
    FormatSettings comma;
    comma.DecimalSeparator = ',';
    SetCurrentFormatSettings(comma);
    EXPECT_EQ(CurrentFormatSettings().DecimalSeparator, ',');
    // Setting a default-built FormatSettings brings the decimal separator back to '.', so later
    // tests do not see the comma.
    SetCurrentFormatSettings(FormatSettings{});
    EXPECT_EQ(CurrentFormatSettings().DecimalSeparator, '.');
}

} // namespace
