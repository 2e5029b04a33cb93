/*
 * Keeps the message log's lines bounded and writes them to a ".log" file beside the project file.
 * Add and Assign trim through the same helper, so the cap holds after either.
 */
#include "mainwindow/MessageLog.h"

#include "platform/text/AtomicFileWriter.h"
#include "platform/text/DateTime.h"
#include "platform/text/DateTimeText.h"

#include <filesystem>

namespace kalvoris {

namespace {

// Trims in one batch. Up to MaxLines lines nothing happens, but at 101 lines the front is popped
// until 90 remain, dropping 11, so the next 10 adds trim nothing.
void Trim(std::deque<std::string>& lines, int& dropped) {
    if (static_cast<int>(lines.size()) <= MessageLog::MaxLines)
        return;
    while (static_cast<int>(lines.size()) > MessageLog::MaxLines - MessageLog::TrimStep) {
        lines.pop_front();
        ++dropped;
    }
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

int MessageLog::Add(std::string line) {
    lines_.push_back(std::move(line));
    int dropped = 0;
    Trim(lines_, dropped);
    return dropped;
}

void MessageLog::Assign(std::vector<std::string> lines) {
    // Assigning 250 lines keeps the newest 90; how many were dropped is not reported here.
    lines_.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    int dropped = 0;
    Trim(lines_, dropped);
}

std::string MessageLog::Stamped(const std::string& text) {
    return DateTimeToStr(Now()) + ": " + text;
}

std::string MessageLog::FileNameFor(const std::string& projectFileName) {
    return std::filesystem::path(projectFileName).replace_extension(".log").string();
}

bool MessageLog::SaveBeside(const std::string& projectFileName) const {
    if (!IsFile(projectFileName))
        return false;
    std::string content;
    for (const std::string& line : lines_) {
        content += line;
        // Every line ends with CR LF, the last one included.
        content += "\r\n";
    }
    return SaveFileAtomically(FileNameFor(projectFileName), content);
}

} // namespace kalvoris
