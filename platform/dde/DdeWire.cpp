/*
 * Maps DDE frames to and from bytes, finds a service's socket path and cuts a byte stream back
 * into frames. Encode writes a little-endian length prefix and then the body, and Decode parses a
 * body without that prefix. DdeFrameReader collects received bytes, reads each length prefix, and
 * hands each complete body to Decode. SocketPath lower-cases the service and escapes it into a
 * file name, so names differing only in case share one socket.
 */
#include "platform/dde/DdeWire.h"

#include "platform/ipc/RuntimeDir.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kalvoris::dde {

namespace {

// These writers append the least significant byte first; GetU32 and GetU16 read the bytes back in
// the same order.
void PutU8(DdeBytes& out, uint8_t v) {
    out.push_back(v);
}
void PutU16(DdeBytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(DdeBytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Sixteen bytes: type 1, sequence 4, status 1, format 4, name length 2, data length 4. This is the
// smallest valid body, with an empty name and empty data.
constexpr size_t FixedPart = 1 + 4 + 1 + 4 + 2 + 4;

// Any service name becomes a file name: plain characters stay, the rest is hex-escaped.
std::string SafeName(const std::string& name) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Example: "a b" becomes "a%20b". '%' is itself escaped to "%25", so two different names never
    // give the same file name.
    for (unsigned char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (plain) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

} // namespace

// Example: name "abc" and 2 data bytes give body 16 + 3 + 2 = 21, so 25 bytes go out, counting the
// prefix.
DdeBytes DdeWire::Encode(const DdeFrame& frame) {
    // A longer name is cut to 255 bytes, which matches the limit Decode enforces.
    size_t nameSize = std::min(frame.name.size(), DdeMaxName);
    size_t body = FixedPart + nameSize + frame.data.size();
    DdeBytes out;
    out.reserve(4 + body);
    PutU32(out, static_cast<uint32_t>(body));
    PutU8(out, static_cast<uint8_t>(frame.type));
    PutU32(out, frame.seq);
    PutU8(out, frame.status);
    PutU32(out, frame.format);
    PutU16(out, static_cast<uint16_t>(nameSize));
    out.insert(out.end(), frame.name.begin(), frame.name.begin() + nameSize);
    PutU32(out, static_cast<uint32_t>(frame.data.size()));
    out.insert(out.end(), frame.data.begin(), frame.data.end());
    return out;
}

bool DdeWire::Decode(const uint8_t* body, size_t size, DdeFrame& frame) {
    if (size < FixedPart)
        return false;
    uint8_t type = body[0];
    // Types outside Connect..AdviseData are rejected before the cast, so frame.type always holds a
    // named DdeMsg.
    if (type < static_cast<uint8_t>(DdeMsg::Connect) ||
        type > static_cast<uint8_t>(DdeMsg::AdviseData))
        return false;
    frame.type = static_cast<DdeMsg>(type);
    frame.seq = GetU32(body + 1);
    frame.status = body[5];
    frame.format = GetU32(body + 6);
    size_t nameSize = GetU16(body + 10);
    size_t pos = 12;
    // size is at least 16 here, so size - pos cannot wrap. The name must fit and leave 4 bytes for
    // the data length.
    if (nameSize > DdeMaxName || size - pos < nameSize + 4)
        return false;
    frame.name.assign(reinterpret_cast<const char*>(body + pos), nameSize);
    pos += nameSize;
    size_t dataSize = GetU32(body + pos);
    pos += 4;
    // The data must fill the rest exactly; trailing or missing bytes reject the frame.
    if (size - pos != dataSize)
        return false;
    frame.data.assign(body + pos, body + size);
    return true;
}

bool DdeWire::WriteAll(int fd, const DdeBytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a signal.
        // EINTR retries the same offset.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte send counts as failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string DdeWire::SocketPath(const std::string& service) {
    std::string lower = service;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string path = ipc::RuntimeDir::namespaceDir() + "/dde-" + SafeName(lower) + ".sock";
    // The path needs room for its terminating NUL inside sun_path, so a path that exactly fills
    // sun_path is rejected too.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path))
        throw DdeError(DdeError::PathTooLong, "socket path too long: " + path, path);
    return path;
}

bool DdeWire::PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    // The peer's uid is compared with this process's effective uid.
    return cred.uid == geteuid();
}

void DdeFrameReader::Feed(const uint8_t* data, size_t size) {
    // Once everything is consumed, the buffer is emptied instead of appended to.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

DdeFrameReader::Result DdeFrameReader::Next(DdeFrame& frame) {
    size_t left = buffer_.size() - start_;
    if (left < 4)
        return NeedMore;
    uint32_t body = GetU32(buffer_.data() + start_);
    // A length above 64 MiB is refused before any body bytes arrive, so the reader never waits to
    // buffer it.
    if (body > DdeMaxFrame)
        return Bad;
    if (left - 4 < body)
        return NeedMore;
    bool ok = DdeWire::Decode(buffer_.data() + start_ + 4, body, frame);
    // The frame is skipped even when Decode fails, so the next call starts at the following
    // prefix.
    start_ += 4 + body;
    // Drop consumed bytes now and then so a long conversation does not grow the buffer.
    if (start_ > (1u << 16) && start_ * 2 > buffer_.size()) {
        // Erasing waits until over 64 KiB are consumed and they make up more than half the buffer,
        // so each erase moves fewer bytes than it frees.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(start_));
        start_ = 0;
    }
    return ok ? Frame : Bad;
}

} // namespace kalvoris::dde
