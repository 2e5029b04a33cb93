/*
 * Checks the two conversions between a path as a project stores it and a full path.
 * ExpandStoredPath joins a stored path to the project folder, turns backslashes into slashes and
 * folds "." and ".." steps, and passes a path with a leading slash or a drive letter through as it
 * is. RelativeStoredPath goes the other way and climbs out of the folder with ".." steps where the
 * file lies outside it. An empty path stays empty in both directions.
 */
#include "project/files/StoredPath.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

TEST(StoredPath, ExpandsAgainstTheFolder) {
    struct Case {
        const char* stored;
        const char* folder;
        const char* full;
    } cases[] = {
        {"data.txt", "/p", "/p/data.txt"},
        {"data.txt", "/p/", "/p/data.txt"},
        {"Projects\\a.ini", "/opt/kalvoris", "/opt/kalvoris/Projects/a.ini"},
        {"..\\data\\q.txt", "/home/u/proj", "/home/u/data/q.txt"},
        {"./s/../script.txt", "/p", "/p/script.txt"},
        {"/other/place.txt", "/p", "/other/place.txt"},
        {"D:\\Data\\q.txt", "/p", "D:/Data/q.txt"},
        {"", "/p", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandStoredPath(c.stored, c.folder), c.full) << c.stored;
}

TEST(StoredPath, StoresRelativeWithSlashes) {
    struct Case {
        const char* full;
        const char* folder;
        const char* stored;
    } cases[] = {
        {"/opt/kalvoris/Projects/a.ini", "/opt/kalvoris", "Projects/a.ini"},
        {"/p/data.txt", "/p/", "data.txt"},
        {"/home/u/data/q.txt", "/home/u/proj", "../data/q.txt"},
        {"/srv/x.txt", "/home/u/proj", "../../../srv/x.txt"},
        {"D:\\Data\\q.txt", "/p", "D:/Data/q.txt"},
        {"", "/p", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RelativeStoredPath(c.full, c.folder), c.stored) << c.full;
        // The round trip is checked only for full paths that start with a slash. The drive path
        // and the empty path are covered in one direction only.
        if (*c.full == '/') {
            EXPECT_EQ(ExpandStoredPath(c.stored, c.folder), c.full) << c.full;
        }
    }
}

} // namespace
