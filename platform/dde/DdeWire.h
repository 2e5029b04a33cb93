#pragma once

#include "platform/dde/DdeTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kalvoris::dde {

// The frames of the local DDE protocol. Every frame is a little-endian u32 length followed by
// that many bytes: type u8, sequence u32, status u8, format u32, name (u16 length and bytes),
// data (u32 length and bytes). A conversation is one stream connection: its first frame is
// Connect with the topic as name.
enum class DdeMsg : uint8_t {
    Connect = 1,
    ConnectReply,
    Poke,
    PokeReply,
    Request,
    RequestReply,
    AdviseStart,
    AdviseStop,
    AdviseReply,
    AdviseData,
};

struct DdeFrame {
    DdeMsg type = DdeMsg::Connect;
    uint32_t seq = 0;
    uint8_t status = 0; // replies: 1 done, 0 refused
    uint32_t format = 0;
    std::string name; // topic or item
    DdeBytes data;
};

class DdeWire {
public:
    static DdeBytes Encode(const DdeFrame& frame);
    // Decodes one frame body (without its length prefix); false when it does not parse.
    static bool Decode(const uint8_t* body, size_t size, DdeFrame& frame);

    // Sends every byte or fails (closed peer, send time-out); never raises SIGPIPE.
    static bool WriteAll(int fd, const DdeBytes& bytes);

    // The socket path of a service in this user's runtime folder: service names are compared
    // without case, as DDE does. Throws DdeError (PathTooLong) when the path is too long.
    static std::string SocketPath(const std::string& service);

    // Gives SO_PEERCRED's user of a connected socket; false when it cannot be read.
    static bool PeerIsSameUser(int fd);
};

// Collects bytes from a stream and cuts them into frames.
class DdeFrameReader {
public:
    enum Result { Frame, NeedMore, Bad };
    void Feed(const uint8_t* data, size_t size);
    Result Next(DdeFrame& frame);

private:
    DdeBytes buffer_;
    size_t start_ = 0;
};

} // namespace kalvoris::dde
