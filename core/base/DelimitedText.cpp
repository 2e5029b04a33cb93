/*
 * Reads and writes text files of named columns of doubles, catching std::bad_alloc so nothing
 * escapes to the caller. ReadDelimitedColumns matches the header's fields to the wanted names. It
 * counts the non-empty lines once and sizes every column in one step. It then seeks back and fills
 * row by row, and finally trims the columns to the rows actually stored. WriteDelimitedColumns
 * builds each line in a string, writes it through AtomicFileWriter and commits at the end.
 */
#include "core/base/DelimitedText.h"

#include "core/base/HeapText.h"
#include "core/base/NumberText.h"
#include "platform/text/AtomicFileWriter.h"
#include "platform/text/TextDecoding.h"
#include "platform/text/TextLineReader.h"

#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace kalvoris {

namespace {

// Calls `field` for every non-empty field of the line.
template <typename Field>
void SplitFields(std::string_view line, const char* delimiters, Field field) {
    // Null delimiters give an empty separator set, so the rest of the line becomes one field. With
    // "," as the delimiter, "a,,b" yields "a" and "b".
    std::string_view separators = delimiters == nullptr ? std::string_view() : delimiters;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t start = line.find_first_not_of(separators, at);
        if (start == std::string_view::npos)
            return;
        std::size_t stop = line.find_first_of(separators, start);
        if (stop == std::string_view::npos)
            stop = line.size();
        field(line.substr(start, stop - start));
        at = stop;
    }
}

std::vector<std::string> HeaderFields(TextLineReader& reader, const char* delimiters) {
    std::vector<std::string> fields;
    std::string line;
    // An empty file gives an empty header.
    if (!reader.ReadLine(line))
        return fields;
    std::string decoded = DecodeText(line);
    SplitFields(decoded, delimiters, [&](std::string_view f) { fields.emplace_back(f); });
    return fields;
}

void EmptyColumns(DynArray<DynArray<double>*>& columns) {
    for (DynArray<double>* column : columns)
        column->SetCount(0);
}

void CutColumns(DynArray<DynArray<double>*>& columns, int rows) {
    // This keeps the first rows elements; a column already that short is unchanged.
    for (DynArray<double>* column : columns)
        column->DeleteRange(rows, column->Count - 1);
}

} // namespace

int ReadDelimitedHeader(const std::string& fileName, DynArray<char*>* names,
                        const char* delimiters) {
    if (names == nullptr)
        return 0;
    TextLineReader reader(fileName);
    if (!reader.IsOpen())
        return 0;
    try {
        // Old names are freed first, and a partial list is freed on failure, so names ends up
        // either complete or empty.
        FreeHeapTexts(*names);
        for (const std::string& field : HeaderFields(reader, delimiters))
            PushHeapText(*names, field.c_str());
    } catch (const std::bad_alloc&) {
        FreeHeapTexts(*names);
        return 0;
    }
    return names->Count > 0 ? 1 : 0;
}

int ReadDelimitedColumns(const std::string& fileName, DynArray<DynArray<double>*>& columns,
                         const DynArray<char*>& wantedNames, const char* delimiters) {
    TextLineReader reader(fileName);
    if (!reader.IsOpen())
        return 0;
    // One output column per wanted name; a list that does not pair up would be overrun.
    if (columns.Count != wantedNames.Count)
        return 0;
    for (DynArray<double>* column : columns)
        if (column == nullptr)
            return 0;
    int stored = 0;
    try {
        std::vector<std::string> header = HeaderFields(reader, delimiters);
        // The columns are emptied before the names are matched, so a failed match leaves them
        // empty.
        EmptyColumns(columns);

        // map[f] holds the wanted index for header field f, or -1 if there is none. Matched
        // ensures each wanted name takes only its first occurrence. A header "Date,Close,Close"
        // with wanted {"Close"} gives map {-1, 0, -1}.
        std::vector<int> map(header.size(), -1);
        std::vector<bool> matched(static_cast<std::size_t>(wantedNames.Count), false);
        int matchedCount = 0;
        for (std::size_t f = 0; f < header.size(); ++f) {
            for (int w = 0; w < wantedNames.Count; ++w) {
                if (!matched[w] && wantedNames.Items[w] != nullptr &&
                    header[f] == wantedNames.Items[w]) {
                    matched[w] = true;
                    map[f] = w;
                    ++matchedCount;
                    break;
                }
            }
        }
        // An empty header fails even when no names are wanted.
        if (header.empty() || matchedCount < wantedNames.Count)
            return 0;

        // The first pass only counts lines, so every column is sized once instead of growing with
        // each row.
        std::int64_t firstDataLine = reader.Tell();
        std::string line;
        long long rows = 0;
        // Blank lines are skipped in both passes, so the count matches the rows filled.
        while (reader.ReadLine(line))
            if (!line.empty())
                ++rows;
        if (reader.Failed())
            return 0;
        // The row count must fit the int Count of DynArray.
        if (rows > 0x7fffffff)
            return 0;
        for (DynArray<double>* column : columns)
            column->SetCount(static_cast<int>(rows));
        if (!reader.Seek(firstDataLine)) {
            EmptyColumns(columns);
            return 0;
        }

        std::vector<double> values(static_cast<std::size_t>(columns.Count));
        int result = 1;
        // Stored < rows keeps writes inside the sized columns even if more lines turn up than were
        // counted.
        while (stored < rows && reader.ReadLine(line)) {
            if (line.empty())
                continue;
            std::size_t field = 0;
            int found = 0;
            // The field index counts only non-empty fields, since SplitFields yields no empty
            // ones.
            SplitFields(line, delimiters, [&](std::string_view text) {
                if (field < map.size() && map[field] >= 0) {
                    values[map[field]] = StrToFloatOrNone(text, MissingValue);
                    ++found;
                }
                ++field;
            });
            // Each wanted index appears in map at most once, so found reaches columns.Count only
            // when every wanted field is present.
            if (found != columns.Count) {
                result = 0;
                break;
            }
            for (int c = 0; c < columns.Count; ++c)
                columns.Items[c]->Items[stored] = values[c];
            ++stored;
        }
        if (reader.Failed())
            result = 0;
        // This drops the sized but unfilled rows. For example, 100 counted rows with a stop after
        // 40 keep 40.
        CutColumns(columns, stored);
        return result;
    } catch (const std::bad_alloc&) {
        EmptyColumns(columns);
        return 0;
    }
}

int WriteDelimitedColumns(const std::string& fileName, const DynArray<DynArray<double>*>& columns,
                          const DynArray<char*>& names, char delimiter, int firstRow, int lastRow) {
    if (columns.Count == 0 || names.Count != columns.Count)
        return 0;
    // Rows are clipped to the shortest column, so a short one is never read past its end.
    int rows = columns.Items[0] == nullptr ? 0 : columns.Items[0]->Count;
    for (DynArray<double>* column : columns) {
        if (column == nullptr)
            return 0;
        if (column->Count < rows)
            rows = column->Count;
    }
    // With 10 rows, a lastRow of 50 becomes 9. With no rows, lastRow is -1 and only the header is
    // written. A firstRow after lastRow also writes only the header.
    if (lastRow < 0 || lastRow >= rows)
        lastRow = rows - 1;
    if (firstRow < 0)
        firstRow = 0;

    try {
        AtomicFileWriter file(fileName);
        if (!file.Open())
            return 0;
        std::string line;
        for (int c = 0; c < names.Count; ++c) {
            if (c > 0)
                line += delimiter;
            if (names.Items[c] != nullptr)
                line += names.Items[c];
        }
        // Lines end in CR LF, matching the reader's accepted endings.
        line += "\r\n";
        file.Write(line);
        for (int row = firstRow; row <= lastRow; ++row) {
            line.clear();
            for (int c = 0; c < columns.Count; ++c) {
                if (c > 0)
                    line += delimiter;
                line += FloatToStrOrNone(columns.Items[c]->Items[row]);
            }
            line += "\r\n";
            // A failed write stops the rows, and the result is then decided by Commit.
            if (!file.Write(line))
                break;
        }
        return file.Commit() ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

} // namespace kalvoris
