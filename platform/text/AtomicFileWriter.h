#pragma once

#include <string>
#include <string_view>

// Saves a file so that it is never left half-written: the bytes go to a temporary file beside
// the target, which is flushed to disk, closed and renamed over the target only when every
// write succeeded. A writer destroyed without a successful Commit drops its temporary file and
// leaves the target as it was.
//
// The temporary is an unnamed file (O_TMPFILE) where the file system has them, so a process
// killed while it writes leaves nothing behind; it gets a hidden name beside the target only for
// the moment of the rename. Where there are no unnamed files, it has that name from the start;
// a later save of the same file then removes what a killed process left of it.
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

    // Creates the temporary file (with the target's permissions when it exists), after removing
    // the temporaries of this file that ended processes left.
    bool Open();
    // Buffers the bytes; false once any write has failed.
    bool Write(std::string_view bytes);
    // Flushes, syncs, closes and renames; true only when all of it and every write succeeded.
    bool Commit();
    // Drops the temporary file.
    void Discard();

    bool Failed() const { return failed_; }
    const std::string& Path() const { return path_; }

    // Whether Open tries an unnamed temporary first (the default). Off, every writer names its
    // temporary from the start, as on a file system without unnamed files.
    static void UseUnnamedTemporaries(bool use);

private:
    bool Flush();
    bool OpenUnnamed(const std::string& folder);
    bool OpenNamed();
    // Gives the unnamed temporary its hidden name.
    bool LinkUnnamed();

    std::string path_;
    std::string temporaryPath_; // empty while the temporary has no name
    std::string buffer_;
    int fd_ = -1;
    bool failed_ = false;
};

// Writes the whole content through an AtomicFileWriter; false when anything failed.
bool SaveFileAtomically(const std::string& path, std::string_view content);
