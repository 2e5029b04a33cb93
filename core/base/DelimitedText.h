#pragma once

#include "core/base/DynArray.h"

#include <string>

namespace kalvoris {

// Delimited text files: a line of column names, then one line of reals per row, fields split
// at any of the delimiter characters (runs of delimiters count as one). Lines end in CR LF when
// written; LF or CR LF, of any length, when read; a Ctrl-Z ends the file. Names are heap texts
// (core/HeapText.h). None of these functions throws.

// Replaces `names` with the fields of the file's first line (decoded to UTF-8). 1 when it held
// at least one field; 0 for a null list, a file that cannot be read or an empty first line.
int ReadDelimitedHeader(const std::string& fileName, DynArray<char*>* names,
                        const char* delimiters);

// Reads the columns named in `wantedNames` (exact names, first occurrence) into the columns of
// the same index, each value by StrToFloatOrNone with MissingValue for a bad field. 1 when every
// row was read. 0 when the file cannot be read, a wanted name is missing (columns left empty),
// or a line lacks one of the wanted fields (columns keep the rows before it).
int ReadDelimitedColumns(const std::string& fileName, DynArray<DynArray<double>*>& columns,
                         const DynArray<char*>& wantedNames, const char* delimiters);

// Writes the names and rows firstRow .. lastRow (a negative or too large lastRow means the last
// row; a negative firstRow means 0) with FloatToStrOrNone values. The file is written beside
// its place and renamed over it, so a failed write leaves the old file whole. 1 on success, 0
// when anything failed or names and columns do not pair up.
int WriteDelimitedColumns(const std::string& fileName, const DynArray<DynArray<double>*>& columns,
                          const DynArray<char*>& names, char delimiter, int firstRow, int lastRow);

} // namespace kalvoris
