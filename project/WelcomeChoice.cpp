/*
 * Holds the state of the welcome choice: a list whose first item asks for a file and whose other
 * items are the recent projects, and the Choice and Path the caller reads. FillProjectList sets up
 * the list; ItemClicked records a pick; Ok decides. FileChosen is meant to follow an AskFile
 * result.
 */
#include "project/WelcomeChoice.h"

namespace kalvoris {

WelcomeChoice::WelcomeChoice(std::vector<std::string> recent, std::string selectFileText)
    : recent_(std::move(recent)), selectFileText_(std::move(selectFileText)) {}

void WelcomeChoice::FillProjectList(const std::function<std::string(const std::string&)>& shorten) {
    Items.clear();
    Items.push_back(selectFileText_);
    for (const std::string& path : recent_)
        Items.push_back(shorten ? shorten(path) : path);
    Choice = 2;
    Path.clear();
}

void WelcomeChoice::ItemClicked(int index) {
    // Any click counts as a choice; an index outside the list leaves Selected as it was.
    OpenChecked = true;
    if (index >= 0 && index < static_cast<int>(Items.size()))
        Selected = index;
}

WelcomeChoice::OkResult WelcomeChoice::Ok() {
    // With nothing clicked, Ok sets Choice 1 and an empty Path.
    if (!OpenChecked) {
        Choice = 1;
        Path.clear();
        return OkResult::Close;
    }
    Choice = 2;
    Path.clear();
    // Item 0 asks for a file; Path stays empty until FileChosen.
    if (Selected == 0)
        return OkResult::AskFile;
    // Item k opens recent_[k - 1]; any other index closes with an empty Path.
    if (Selected > 0 && Selected <= static_cast<int>(recent_.size()))
        Path = recent_[Selected - 1];
    return OkResult::Close;
}

void WelcomeChoice::FileChosen(const std::string& path) {
    Choice = 2;
    Path = path;
}

} // namespace kalvoris
