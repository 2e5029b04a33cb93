#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Reads a text file line by line, lines of any length: LF or CR LF ends a line (a lone CR is
// part of the line), a Ctrl-Z character (26) ends the file. Bytes come as they are in the
// file; DecodeText turns them into UTF-8 where that matters.
class TextLineReader {
public:
    explicit TextLineReader(const std::string& path);
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;
    ~TextLineReader();

    bool IsOpen() const { return file_ != nullptr; }
    // The next line without its end; false at the end of the file.
    bool ReadLine(std::string& line);
    // The offset of the next line, and a return to such an offset.
    std::int64_t Tell() const { return bufferOffset_ + static_cast<std::int64_t>(position_); }
    bool Seek(std::int64_t offset);
    // True when reading stopped on an I/O error rather than at the end.
    bool Failed() const { return failed_; }

private:
    bool Refill();

    std::FILE* file_ = nullptr;
    std::string buffer_;
    std::size_t position_ = 0;
    std::size_t ctrlZAt_ = 0; // first Ctrl-Z in the buffer, or its size
    std::int64_t bufferOffset_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
};
