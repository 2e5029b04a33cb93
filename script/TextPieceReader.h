#pragma once

#include <cstdio>
#include <string>

namespace kalvoris {

// A text file as the script's file built-ins read it, as a file read in text mode: it ends at a
// Ctrl-Z character (26) and CR LF reads as one line feed. Decoded as every text file is (UTF-8
// when the text before any Ctrl-Z is valid UTF-8, else Windows-1251), in pieces of at most
// `pieceLength` characters, each ending after its first line feed. A character is never cut in
// two at a piece's end.
class TextPieceReader {
public:
    // The file stays the caller's; reading starts at its beginning.
    TextPieceReader(std::FILE* file, int pieceLength);

    // The next piece as UTF-8; false at the end of the file or on a read error.
    bool Next(std::string& piece);

private:
    // Appends the next character as UTF-8; false at the end of the file or on a read error.
    bool ReadChar(std::string& out);
    bool WholeFileIsUtf8();

    std::FILE* file_;
    int pieceLength_;
    bool utf8_ = true;
    int pending_ = EOF;  // a byte read ahead after a CR
    bool ended_ = false; // a Ctrl-Z was read: nothing follows
};

} // namespace kalvoris
