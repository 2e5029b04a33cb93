#pragma once

#include <string>

namespace kalvoris {

class ProfileFile;
class TVariantList;
struct ProjectObjects;

// The project file: section Common, one section per leg, Function_0.. for the indicators on the
// chart and GlobVar_0.. for the script's global variables. These work on an open profile;
// LoadProject and SaveProject open the file and call them.

// Replaces the open project's legs and Common settings: the legs (sections holding ClassCode, in
// file order), the signal leg, the collecting legs' series groups; the data and script paths
// expanded against the project's folder, and the script handed to the host when its file exists.
void ReadProject(const ProfileFile& file, const std::string& path,
                 const kalvoris::ProjectObjects& objects);
// Erases every section and writes the whole project: Common, the long legs, the short legs, the
// indicators and the global variables. A leg whose section name is taken gets "_2", "_3", ...
void WriteProject(ProfileFile& file, const std::string& path,
                  const kalvoris::ProjectObjects& objects);

// Replaces the indicators read so far: for N = 0, 1, .. while "Function_N" exists, a clone of the
// registered indicator of that name with its inputs, an output group on the series set, chart
// lines, menu items, computed over the existing points. Unknown names are skipped.
void ReadProjectFunctions(const ProfileFile& file, const kalvoris::ProjectObjects& objects);
void WriteProjectFunctions(ProfileFile& file, const kalvoris::ProjectObjects& objects);

// Empties variables and appends every "GlobVar_N" section's variable.
void ReadGlobalVariables(const ProfileFile& file, TVariantList& variables);
void WriteGlobalVariables(ProfileFile& file, const TVariantList& variables);

// The same on the project file at path; the readers do nothing when it does not exist.
void LoadProject(const std::string& path, const kalvoris::ProjectObjects& objects);
void LoadProjectFunctions(const std::string& path, const kalvoris::ProjectObjects& objects);
void LoadGlobalVariables(const std::string& path, TVariantList& variables);
// Writes the whole project to path through a temporary file. A failure is shown in the save
// error box and leaves the old file whole; false then.
bool SaveProject(const std::string& path, const kalvoris::ProjectObjects& objects);

} // namespace kalvoris
