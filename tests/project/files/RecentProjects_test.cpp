/*
 * Tests BuildRecentProjects, which takes the stored recent-project entries, the current project
 * and a base folder, and returns the list to store. The current project comes first. Entries that
 * are empty or whose files are gone are dropped. Case and slash style are ignored when matching,
 * and the list holds at most twenty entries.
 */
#include "project/files/RecentProjects.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kalvoris;

namespace {

TEST(RecentProjects, CurrentProjectGoesFirst) {
    TempFolder folder;
    std::filesystem::create_directory(folder.File("Projects"));
    for (const char* name : {"A.ini", "B.ini", "C.ini", "D.ini", "Projects/Ж.ini"})
        folder.Write(name, "[Common]\n");
    struct Case {
        const char* name;
        std::vector<std::string> stored;
        std::string current;
        std::vector<std::string> written;
    } cases[] = {
        {"present: changes places with the first",
         {"A.ini", "B.ini", "C.ini"},
         "C.ini",
         {"C.ini", "B.ini", "A.ini"}},
        {"new: inserted at the front",
         {"A.ini", "B.ini", "C.ini"},
         "D.ini",
         {"D.ini", "A.ini", "B.ini", "C.ini"}},
        {"compared without regard to case",
         {"A.ini", "Projects/Ж.ini"},
         "projects/ж.INI",
         {"Projects/Ж.ini", "A.ini"}},
        {"gone files and empty entries dropped",
         {"", "Gone.ini", "B.ini", "Projects\\Ж.ini"},
         "A.ini",
         {"A.ini", "B.ini", "Projects/Ж.ini"}},
        {"'\\' and '/' are the same",
         {"A.ini", "Projects\\Ж.ini"},
         "Projects/Ж.ini",
         {"Projects/Ж.ini", "A.ini"}},
        {"no project open: an empty entry first", {"A.ini"}, "", {"", "A.ini"}},
    };
    // Entries are resolved against the temp folder, where only A to D and the file in Projects
    // exist. A matched entry keeps its stored letters, with '\' written as '/'.
    for (const Case& c : cases)
        EXPECT_EQ(BuildRecentProjects(c.stored, c.current, folder.Path()), c.written) << c.name;
}

TEST(RecentProjects, TheOldestEntryFallsOffBeyondTwenty) {
    TempFolder folder;
    std::vector<std::string> stored;
    for (int i = 0; i < 20; ++i)
        stored.push_back(std::filesystem::path(folder.Write("p" + std::to_string(i) + ".ini", ""))
                             .filename()
                             .string());
    // Twenty stored entries plus the new one make twenty-one, so p19 drops off and p18 ends the
    // list.
    std::vector<std::string> written = BuildRecentProjects(stored, "new.ini", folder.Path());
    ASSERT_EQ(written.size(), 20u);
    EXPECT_EQ(written.front(), "new.ini");
    EXPECT_EQ(written.back(), "p18.ini");
}

} // namespace
