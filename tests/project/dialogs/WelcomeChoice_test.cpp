/*
 * Checks the start dialog's list of recent projects. ShortenPath replaces whole folders with "..."
 * until the text passes a fit test supplied by the caller, and it never cuts the file name. The
 * list can show these shortened texts, while the chosen item still yields its full path through Ok
 * and Path.
 */
#include "project/dialogs/WelcomeChoice.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

// The fit test receives each candidate text: at width 30 only home is replaced, at 24 trader goes
// as well, and at 9 even the leading slash is dropped, leaving ".../a.ini".
TEST(WelcomeChoice, RecentPathsAreShortenedByWholeFolders) {
    const struct {
        const char* path;
        std::size_t width; // in characters
        const char* shown;
    } cases[] = {
        {"/home/trader/projects/one/a.ini", 40, "/home/trader/projects/one/a.ini"},
        {"/home/trader/projects/one/a.ini", 30, "/.../trader/projects/one/a.ini"},
        {"/home/trader/projects/one/a.ini", 24, "/.../projects/one/a.ini"},
        {"/home/trader/projects/one/a.ini", 12, "/.../a.ini"},
        {"/home/trader/projects/one/a.ini", 9, ".../a.ini"},
        // The file name is never cut, even where it does not fit.
        {"/home/trader/projects/one/a.ini", 3, "a.ini"},
        {"projects/one/two/a.ini", 20, "projects/.../a.ini"},
        {"a.ini", 2, "a.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + std::to_string(c.width));
        EXPECT_EQ(WelcomeChoice::ShortenPath(
                      c.path, [&](const std::string& text) { return text.size() <= c.width; }),
                  c.shown);
    }
}

// Item 0 is the placeholder text, so clicking item 1 picks the first path; Ok then closes, and
// Path holds the full path although the list showed "/.../a.ini".
TEST(WelcomeChoice, TheShortenedListStillOpensTheFullPath) {
    WelcomeChoice choice({"/home/trader/projects/one/a.ini", "/srv/b.ini"}, "< select >");
    choice.FillProjectList([](const std::string& path) {
        return WelcomeChoice::ShortenPath(path,
                                          [](const std::string& t) { return t.size() <= 12; });
    });
    EXPECT_EQ(choice.Items, (std::vector<std::string>{"< select >", "/.../a.ini", "/srv/b.ini"}));
    choice.ItemClicked(1);
    EXPECT_EQ(choice.Ok(), WelcomeChoice::OkResult::Close);
    EXPECT_EQ(choice.Path, "/home/trader/projects/one/a.ini");
}

} // namespace
