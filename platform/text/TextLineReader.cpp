/*
 * Reads a file in 64 KiB chunks and keeps the file offset of each chunk, so Tell and Seek can
 * return to a line start. Refill loads the next chunk and notes its first Ctrl-Z. ReadLine scans
 * from position_ for whichever comes first, newline or Ctrl-Z, and joins chunks for long lines.
 * Seek drops the chunk so the next ReadLine refills from the new offset.
 */
#include "platform/text/TextLineReader.h"

#include <cstring>

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr char kCtrlZ = 26;

} // namespace

TextLineReader::TextLineReader(const std::string& path) {
    // Binary mode keeps CR bytes, which ReadLine strips itself. A failed open leaves file_ null,
    // and every ReadLine then returns false.
    file_ = std::fopen(path.c_str(), "rb");
}

TextLineReader::~TextLineReader() {
    if (file_ != nullptr)
        std::fclose(file_);
}

bool TextLineReader::Refill() {
    // Adds the size of the chunk being replaced, so bufferOffset_ stays the file offset of
    // buffer_[0] and Tell stays correct.
    bufferOffset_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.resize(kChunk);
    std::size_t got = std::fread(buffer_.data(), 1, kChunk, file_);
    buffer_.resize(got);
    position_ = 0;
    const void* ctrlZ = std::memchr(buffer_.data(), kCtrlZ, got);
    ctrlZAt_ = ctrlZ == nullptr
                   ? got
                   : static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - buffer_.data());
    if (got == 0) {
        failed_ = std::ferror(file_) != 0;
        atEnd_ = true;
        return false;
    }
    return true;
}

bool TextLineReader::ReadLine(std::string& line) {
    line.clear();
    if (file_ == nullptr || atEnd_)
        return false;
    bool any = false;
    while (true) {
        if (position_ == buffer_.size() && !Refill())
            break;
        const char* start = buffer_.data() + position_;
        std::size_t available = buffer_.size() - position_;
        const char* stop = static_cast<const char*>(std::memchr(start, '\n', available));
        const char* ctrlZ = ctrlZAt_ < buffer_.size() ? buffer_.data() + ctrlZAt_ : nullptr;
        if (ctrlZ != nullptr && (stop == nullptr || ctrlZ < stop)) {
            line.append(start, static_cast<std::size_t>(ctrlZ - start));
            atEnd_ = true;
            // A Ctrl-Z ends the file. The line counts only if it had text, here or from earlier
            // chunks, so a Ctrl-Z right after a newline adds no empty line.
            any = any || ctrlZ != start;
            break;
        }
        if (stop == nullptr) {
            line.append(start, available);
            position_ = buffer_.size();
            any = true;
            continue;
        }
        line.append(start, static_cast<std::size_t>(stop - start));
        position_ += static_cast<std::size_t>(stop - start) + 1;
        // Checked on the joined line, so a CR at the end of one chunk followed by an LF at the
        // start of the next is still dropped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // A last line without an LF is still returned. After a final LF, any stays false and the call
    // reports the end.
    return any;
}

bool TextLineReader::Seek(std::int64_t offset) {
    if (file_ == nullptr || offset < 0 || fseeko(file_, offset, SEEK_SET) != 0)
        return false;
    std::clearerr(file_);
    buffer_.clear();
    position_ = 0;
    ctrlZAt_ = 0;
    bufferOffset_ = offset;
    atEnd_ = false;
    failed_ = false;
    return true;
}
