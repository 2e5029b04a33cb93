#pragma once

#include <string>
#include <vector>

namespace kalvoris {

// The recent projects list of the application settings file, most recent first.

inline constexpr int MaxRecentProjects = 20;

// The list to store: the stored entries (as they stand, with '/' for '\') whose files exist when
// expanded against `folder`, empty entries dropped, then the current project's entry put first: an
// entry equal to it (compared without regard to case) changes places with the first one, else it is
// inserted at the front; an empty entry (no project open) too. At most MaxRecentProjects entries.
std::vector<std::string> BuildRecentProjects(const std::vector<std::string>& stored,
                                             const std::string& current, const std::string& folder);

// Texts equal without regard to case, Latin and Cyrillic letters alike.
bool SameTextIgnoringCase(const std::string& a, const std::string& b);

} // namespace kalvoris
