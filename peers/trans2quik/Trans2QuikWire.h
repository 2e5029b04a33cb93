#pragma once

#include <cstdint>
#include <string>

// The private protocol between the stand-in transaction library and the simulated QUIK
// terminal: length-prefixed frames over a Unix stream socket in the namespace folder, one socket
// per QUIK folder.
namespace kalvoris::quikpeer {

enum class FrameKind : std::uint8_t {
    Transaction = 'T', // library -> terminal: text, sequence
    Reply = 'R',       // terminal -> library: answer to the transaction with the same sequence
    Event = 'E',       // terminal -> library: connection event with an info text
};

struct Frame {
    FrameKind kind = FrameKind::Event;
    std::uint32_t sequence = 0;
    std::uint32_t transId = 0;
    std::int32_t result = 0;
    std::int32_t replyCode = 0;
    std::int32_t extendedErrorCode = 0;
    std::int32_t event = 0;
    double orderNumber = 0.0;
    std::string text;
};

// Frames above this payload size are refused by both sides.
inline constexpr std::uint32_t MaxFramePayload = 64 * 1024;

bool WriteFrame(int fd, const Frame& frame);
// Blocks until a whole frame has arrived; false on end of stream, error or a malformed frame.
bool ReadFrame(int fd, Frame& frame);

// The socket of the terminal serving `quikFolder` (the folder's canonical path decides, so
// "dir" and "dir/" meet); empty when the namespace folder is unreachable.
std::string TerminalSocketPath(const std::string& quikFolder);

} // namespace kalvoris::quikpeer
