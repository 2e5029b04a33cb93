#pragma once

#include <string>
#include <string_view>

// Saves a file so that it is never left half-written: the bytes go to a temporary file beside
// the target, which is flushed to disk, closed and renamed over the target only when every
// write succeeded. A writer destroyed without a successful Commit removes its temporary file
// and leaves the target as it was.
//
//     AtomicFileWriter file(path);
//     if (!file.Open()) ...;
//     file.Write("...");        // failures are remembered; check once at the end
//     if (!file.Commit()) ...;  // false: the target is unchanged
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string path);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Creates the temporary file (with the target's permissions when it exists).
    bool Open();
    // Buffers the bytes; false once any write has failed.
    bool Write(std::string_view bytes);
    // Flushes, syncs, closes and renames; true only when all of it and every write succeeded.
    bool Commit();
    // Drops the temporary file.
    void Discard();

    bool Failed() const { return failed_; }
    const std::string& Path() const { return path_; }
    const std::string& TemporaryPath() const { return temporaryPath_; }

private:
    bool Flush();

    std::string path_;
    std::string temporaryPath_;
    std::string buffer_;
    int fd_ = -1;
    bool failed_ = false;
};

// Writes the whole content through an AtomicFileWriter; false when anything failed.
bool SaveFileAtomically(const std::string& path, std::string_view content);
