// Delimited files from outside: the header and column readers on any bytes, with the wanted
// names taken from the file's own header (so data lines are really read).
#include "core/base/DelimitedText.h"
#include "core/base/HeapText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace kalvoris;

namespace {

const std::string& DataFile() {
    static const std::string path = "/tmp/kalvoris-fuzz-" + std::to_string(getpid()) + ".csv";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const char* delimiters = (data[0] & 1) ? ",;\t" : ",";
    const int dropped = data[0] >> 5; // leave some header names out of the wanted list
    std::FILE* file = std::fopen(DataFile().c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    DynArray<char*> names;
    ReadDelimitedHeader(DataFile(), &names, delimiters);
    DynArray<char*> wanted;
    for (int i = dropped; i < names.Count; ++i)
        PushHeapText(wanted, names.Items[i]);
    if (data[0] & 2)
        PushHeapText(wanted, "Absent");

    DynArray<DynArray<double>*> columns;
    for (int i = 0; i < wanted.Count; ++i)
        columns.Push(new DynArray<double>);
    int result = ReadDelimitedColumns(DataFile(), columns, wanted, delimiters);
    for (DynArray<double>* column : columns) {
        if (column->Count != columns.Items[0]->Count)
            std::abort();
        if (result == 0 && (data[0] & 2) && column->Count != 0)
            std::abort();
    }
    for (DynArray<double>* column : columns)
        delete column;
    FreeHeapTexts(names);
    FreeHeapTexts(wanted);
    return 0;
}
