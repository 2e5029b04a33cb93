/*
 * Serializes Frame values onto a stream socket and back, and derives the socket path for each
 * folder. A frame is a 4-byte little-endian payload length, then a 33-byte header, then the text.
 * The header holds the kind byte, six 32-bit fields, and the raw bits of orderNumber as two 32-bit
 * halves. WriteFrame builds the whole frame in one buffer for writeAll. ReadFrame reads the length
 * and then exactly that many bytes through readAll, and fills the Frame only after every check has
 * passed. Both loops retry on EINTR and treat a zero or failed transfer as the end of the stream.
 */
#include "peers/trans2quik/Trans2QuikWire.h"

#include "platform/ipc/RuntimeDir.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace kalvoris::quikpeer {

namespace {

// One kind byte, six 32-bit fields (sequence, transId, result, replyCode, extendedErrorCode,
// event) and eight bytes for orderNumber, 33 in total.
constexpr std::size_t HeaderSize = 1 + 4 * 6 + 8;

// Appends the least significant byte first, so the wire order does not depend on the host's byte
// order; get32 reverses it.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

std::uint32_t get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer fail the send with an error instead of raising SIGPIPE.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero return also counts as failure, so the loop cannot spin without progress.
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(int fd, unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the peer closed; a frame cut off part way is reported as a failure, not as a
        // short read.
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool WriteFrame(int fd, const Frame& frame) {
    // The length field counts header plus text, so the text may be at most 65536 - 33 = 65503
    // bytes.
    if (frame.text.size() > MaxFramePayload - HeaderSize) {
        return false;
    }
    std::string out;
    out.reserve(4 + HeaderSize + frame.text.size());
    put32(out, static_cast<std::uint32_t>(HeaderSize + frame.text.size()));
    out.push_back(static_cast<char>(frame.kind));
    put32(out, frame.sequence);
    put32(out, frame.transId);
    put32(out, static_cast<std::uint32_t>(frame.result));
    put32(out, static_cast<std::uint32_t>(frame.replyCode));
    put32(out, static_cast<std::uint32_t>(frame.extendedErrorCode));
    put32(out, static_cast<std::uint32_t>(frame.event));
    std::uint64_t bits = 0;
    // The double's bit pattern is copied, not converted, so ReadFrame restores the exact value;
    // the low half goes first.
    std::memcpy(&bits, &frame.orderNumber, sizeof bits);
    put32(out, static_cast<std::uint32_t>(bits));
    put32(out, static_cast<std::uint32_t>(bits >> 32));
    out += frame.text;
    return writeAll(fd, out.data(), out.size());
}

bool ReadFrame(int fd, Frame& frame) {
    unsigned char lengthBytes[4];
    if (!readAll(fd, lengthBytes, sizeof lengthBytes)) {
        return false;
    }
    const std::uint32_t length = get32(lengthBytes);
    // Checked before allocating, so a corrupt length never allocates more than MaxFramePayload;
    // below 33 there is no room for the header.
    if (length < HeaderSize || length > MaxFramePayload) {
        return false;
    }
    std::string payload(length, '\0');
    auto* p = reinterpret_cast<unsigned char*>(payload.data());
    if (!readAll(fd, p, length)) {
        return false;
    }
    const auto kind = static_cast<FrameKind>(p[0]);
    if (kind != FrameKind::Transaction && kind != FrameKind::Reply && kind != FrameKind::Event) {
        return false;
    }
    // Frame is modified only after the length and kind checks pass.
    frame.kind = kind;
    frame.sequence = get32(p + 1);
    frame.transId = get32(p + 5);
    frame.result = static_cast<std::int32_t>(get32(p + 9));
    frame.replyCode = static_cast<std::int32_t>(get32(p + 13));
    frame.extendedErrorCode = static_cast<std::int32_t>(get32(p + 17));
    frame.event = static_cast<std::int32_t>(get32(p + 21));
    const std::uint64_t bits = get32(p + 25) | static_cast<std::uint64_t>(get32(p + 29)) << 32;
    std::memcpy(&frame.orderNumber, &bits, sizeof bits);
    // Everything after the 33-byte header is text, possibly empty.
    frame.text.assign(payload, HeaderSize, std::string::npos);
    return true;
}

std::string TerminalSocketPath(const std::string& quikFolder) {
    std::string canonical = quikFolder;
    // realpath fails for a folder that does not exist; the path is then hashed as given, so "dir"
    // and "dir/" meet only when the folder exists.
    if (char* real = realpath(quikFolder.c_str(), nullptr); real != nullptr) {
        canonical = real;
        std::free(real);
    }
    // FNV-1a keeps the socket name short whatever the folder's length.
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : canonical) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[32];
    // Sixteen hex digits give a fixed name of 22 characters, whatever the folder.
    std::snprintf(name, sizeof name, "/quik-%016llx", static_cast<unsigned long long>(hash));
    try {
        // A throw from namespaceDir becomes the empty result.
        return ipc::RuntimeDir::namespaceDir() + name;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace kalvoris::quikpeer
