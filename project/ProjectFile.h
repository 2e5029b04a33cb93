#pragma once

#include <string>

class ProfileFile;

// The project file: section Common, one section per leg, Function_0.. for the indicators on the
// chart and GlobVar_0.. for the script's global variables. These work on an open profile; the
// Part-level operations open the file and call them.

// Replaces the indicators read so far: for N = 0, 1, .. while "Function_N" exists, a clone of the
// registered indicator of that name with its inputs, an output group on SeriesSet, chart lines,
// menu items, computed over the existing points. Unknown names are skipped.
void ReadProjectFunctions(const ProfileFile& file);
void WriteProjectFunctions(ProfileFile& file);

// Empties GlobalVariables and appends every "GlobVar_N" section's variable.
void ReadGlobalVariables(const ProfileFile& file);
void WriteGlobalVariables(ProfileFile& file);

// The same on the project file at path; nothing when it does not exist.
void LoadProjectFunctions(const std::string& path);
void LoadGlobalVariables(const std::string& path);
