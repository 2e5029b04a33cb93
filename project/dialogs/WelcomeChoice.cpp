/*
 * Models the start dialog's list and buttons: the list holds the file-selection item followed by
 * the recent paths, and Ok turns the state into Choice and Path. Item 0 asks for a file, whose
 * result FileChosen records; item k opens recent_[k-1].
 */
#include "project/dialogs/WelcomeChoice.h"

namespace kalvoris {

WelcomeChoice::WelcomeChoice(std::vector<std::string> recent, std::string selectFileText)
    : recent_(std::move(recent)), selectFileText_(std::move(selectFileText)) {}

void WelcomeChoice::FillProjectList(const std::function<std::string(const std::string&)>& shorten) {
    Items.clear();
    Items.push_back(selectFileText_);
    for (const std::string& path : recent_)
        Items.push_back(shorten ? shorten(path) : path);
    // Filling resets the result to opening with no path, until Ok or FileChosen sets it.
    Choice = 2;
    Path.clear();
}

std::string WelcomeChoice::ShortenPath(const std::string& path,
                                       const std::function<bool(const std::string&)>& fits) {
    if (fits(path))
        return path;
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type slash = path.find('/', start);
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    if (parts.size() < 2)
        return path;
    const std::string& name = parts.back();
    // parts[0] is empty for an absolute path, so the root stays as "/".
    for (std::size_t first = 2; first < parts.size(); ++first) {
        std::string shortened = parts[0] + "/...";
        for (std::size_t i = first; i < parts.size(); ++i)
            shortened += "/" + parts[i];
        if (fits(shortened))
            return shortened;
    }
    // If even that does not fit, the root goes too, and at last the bare name is returned whether
    // or not it fits.
    if (fits(".../" + name))
        return ".../" + name;
    return name;
}

void WelcomeChoice::ItemClicked(int index) {
    OpenChecked = true;
    if (index >= 0 && index < static_cast<int>(Items.size()))
        Selected = index;
}

WelcomeChoice::OkResult WelcomeChoice::Ok() {
    if (!OpenChecked) {
        Choice = 1;
        Path.clear();
        return OkResult::Close;
    }
    Choice = 2;
    Path.clear();
    if (Selected == 0)
        return OkResult::AskFile;
    // With no selection or an index past the recent list, Path stays empty.
    if (Selected > 0 && Selected <= static_cast<int>(recent_.size()))
        Path = recent_[Selected - 1];
    return OkResult::Close;
}

void WelcomeChoice::FileChosen(const std::string& path) {
    Choice = 2;
    Path = path;
}

} // namespace kalvoris
