#pragma once

#include <deque>
#include <string>
#include <vector>

namespace kalvoris {

// The lines of the main window's message log. Above MaxLines the oldest lines go until
// MaxLines - TrimStep remain; the log file beside the project holds exactly these lines.
class MessageLog {
public:
    static constexpr int MaxLines = 100;
    static constexpr int TrimStep = 10;

    // Appends a line; returns how many lines were dropped from the front.
    int Add(std::string line);
    void Assign(std::vector<std::string> lines);
    const std::deque<std::string>& Lines() const { return lines_; }

    // The line as the log shows it: the date and time, ": " and the text.
    static std::string Stamped(const std::string& text);
    // The project's file name with its extension replaced by ".log".
    static std::string FileNameFor(const std::string& projectFileName);

    // Writes the lines to the log file beside the project, only while the project file exists.
    // False when there is no such project file or the write failed.
    bool SaveBeside(const std::string& projectFileName) const;

private:
    std::deque<std::string> lines_;
};

} // namespace kalvoris
