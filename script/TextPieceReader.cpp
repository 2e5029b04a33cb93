#include "script/TextPieceReader.h"

#include "platform/text/TextDecoding.h"

namespace kalvoris {

namespace {

// Ends a text file read in text mode, wherever it stands.
constexpr int CtrlZ = 26;

// Bytes of a UTF-8 sequence by its first byte; 0 for a byte that starts none.
int SequenceLength(int lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

} // namespace

TextPieceReader::TextPieceReader(std::FILE* file, int pieceLength)
    : file_(file), pieceLength_(pieceLength < 1 ? 1 : pieceLength) {
    utf8_ = WholeFileIsUtf8();
    std::rewind(file_);
    if (!utf8_)
        return;
    // A byte-order mark is no part of the first line.
    const int b0 = std::getc(file_), b1 = std::getc(file_), b2 = std::getc(file_);
    if (b0 != 0xEF || b1 != 0xBB || b2 != 0xBF)
        std::rewind(file_);
}

// One pass over the file, one sequence at a time, so that no read boundary splits a character.
bool TextPieceReader::WholeFileIsUtf8() {
    std::string sequence;
    for (int c; (c = std::getc(file_)) != EOF && c != CtrlZ;) {
        if (c < 0x80)
            continue;
        const int length = SequenceLength(c);
        if (length == 0)
            return false;
        sequence.assign(1, static_cast<char>(c));
        for (int i = 1; i < length; ++i) {
            const int next = std::getc(file_);
            if (next == EOF)
                return false;
            sequence.push_back(static_cast<char>(next));
        }
        if (!IsValidUtf8(sequence))
            return false;
    }
    return true;
}

bool TextPieceReader::ReadChar(std::string& out) {
    if (ended_)
        return false;
    int c = pending_;
    pending_ = EOF;
    if (c == EOF)
        c = std::getc(file_);
    if (c == EOF || c == CtrlZ) {
        ended_ = true;
        return false;
    }
    if (c == '\r') {
        const int next = std::getc(file_);
        if (next == '\n')
            c = '\n';
        else
            pending_ = next;
    }
    if (!utf8_) {
        const char byte = static_cast<char>(c);
        out += Cp1251ToUtf8(std::string_view(&byte, 1));
        return true;
    }
    out.push_back(static_cast<char>(c));
    // The file was checked whole: the continuation bytes are there.
    for (int i = 1; i < SequenceLength(c); ++i) {
        const int next = std::getc(file_);
        if (next == EOF)
            return false;
        out.push_back(static_cast<char>(next));
    }
    return true;
}

bool TextPieceReader::Next(std::string& piece) {
    piece.clear();
    for (int count = 0; count < pieceLength_; ++count) {
        if (!ReadChar(piece))
            break;
        if (piece.back() == '\n')
            break;
    }
    return !piece.empty();
}

} // namespace kalvoris
