#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kalvoris {

// The start dialog without its window: a new project, one of the recent projects, or a project
// file chosen on disk. Choice 1 is a new project, 2 opening one (Path, empty for none).
class WelcomeChoice {
public:
    // recent: full paths, most recent first; selectFileText: the first item's text.
    WelcomeChoice(std::vector<std::string> recent, std::string selectFileText);

    std::vector<std::string> Items; // the list's texts
    int Selected = -1;
    bool OpenChecked = true; // else the new-project button
    int Choice = 2;
    std::string Path;

    // The selection text, then every recent path as shorten makes it fit the list.
    void FillProjectList(const std::function<std::string(const std::string&)>& shorten);
    // A click on an item, also the first of a double click.
    void ItemClicked(int index);

    enum class OkResult {
        Close,   // choice and path are set
        AskFile, // show the open-file dialog, then FileChosen
    };
    OkResult Ok();
    // The open-file dialog's path, empty when it was cancelled.
    void FileChosen(const std::string& path);

    const std::vector<std::string>& Recent() const { return recent_; }

    // A path made to fit by whole folders: those after its first part are replaced one by one,
    // from the front, by "...", then the first part goes, and the file name stays whole.
    static std::string ShortenPath(const std::string& path,
                                   const std::function<bool(const std::string&)>& fits);

private:
    std::vector<std::string> recent_;
    std::string selectFileText_;
};

} // namespace kalvoris
