#pragma once

#include "project/files/QuoteDataFile.h"

#include <string>
#include <vector>

namespace kalvoris {

class MainFormTexts;
struct ProjectObjects;

// The load and save of the project's quote data on the main thread: into and out of the series set,
// with the chart rebuilt after a load. Failures are shown in an error box through the services.

// Replaces all series data with the file's (nothing happens when the file does not exist), gives
// the legs missing from the file missing values at every point, moves the chart window, counts the
// bar changes and refills the chart and its indicators. False when the load error was shown; the
// file is then remembered as unread (ProjectSettings::UnreadDataFiles).
bool LoadQuoteData(const std::string& path, const std::vector<QuoteDataLeg>& legs,
                   const kalvoris::ProjectObjects& objects);

// Writes the last MaxDataSize points to DataFileName (nothing when it is empty, or when it is a
// file that failed to load: the log says once that it is left as it was). False when the save
// failed; the old file is then left whole. The error box is shown, or, given failure, its text put
// there for the caller to show once it has let go of SeriesLock, which callers hold.
bool SaveQuoteData(const std::vector<QuoteDataLeg>& legs, const kalvoris::ProjectObjects& objects,
                   std::string* failure = nullptr);

// The error box texts: the current message text and the file's name without its folder.
std::string FileLoadErrorText(const std::string& path, const MainFormTexts& texts);
std::string FileSaveErrorText(const std::string& path, const MainFormTexts& texts);

} // namespace kalvoris
