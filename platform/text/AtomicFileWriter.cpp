/*
 * Writes a file through a temporary beside it and renames that over the target only after every
 * write, the flush, the fsync and the close have succeeded. Open refuses a target that
 * IsReplaceableFile rejects, removes temporaries left by dead writers, and then opens an unnamed
 * O_TMPFILE file when that is enabled and works, or else a fresh hidden name made with O_EXCL.
 * Write gathers bytes in a 64 KiB buffer that Flush empties; a failure sets failed_, which makes
 * every later Write and Commit fail. Commit gives an unnamed temporary its hidden name through
 * /proc just before the rename. Discard, which the destructor also runs, closes the descriptor and
 * unlinks any named temporary.
 */
#include "platform/text/AtomicFileWriter.h"

#include "platform/text/ReadableFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// Shared by every writer in the process and read at each Open.
std::atomic<bool> unnamedTemporaries{true};

// Keeps the trailing slash so folder + name joins directly: "a/b.txt" gives "a/", and a bare
// "b.txt" gives the empty string, which callers read as the current folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".<name>.tmp": what every temporary of the file begins with; the writer's process id, '-' and
// a number follow.
std::string TemporaryPrefix(const std::string& path) {
    return "." + NameOf(path) + ".tmp";
}

std::string TemporaryNameFor(const std::string& path) {
    // Static and atomic, so writers on different threads of one process never draw the same
    // number; with the pid this gives names such as "a/.b.txt.tmp412-7".
    static std::atomic<unsigned> counter{0};
    return FolderOf(path) + TemporaryPrefix(path) + std::to_string(getpid()) + "-" +
           std::to_string(counter.fetch_add(1));
}

// The process id in a temporary's name after its prefix, or 0 when the rest is not "<pid>-<n>".
pid_t WriterOf(const std::string& rest) {
    const std::size_t dash = rest.find('-');
    // Example: "412-7" gives 412, while "-7", "412-", "412", "4a2-7" and a pid part longer than
    // nine digits all give 0.
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size())
        return 0;
    if (rest.find_first_not_of("0123456789") != dash ||
        rest.find_first_not_of("0123456789", dash + 1) != std::string::npos || dash > 9)
        return 0;
    return static_cast<pid_t>(std::atol(rest.substr(0, dash).c_str()));
}

// Removes the temporaries of the file whose writing process has ended (killed in the middle of a
// save). Those of running processes, this one's included, may still become the file.
void RemoveStaleTemporaries(const std::string& path) {
    const std::string folder = FolderOf(path);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const std::string prefix = TemporaryPrefix(path);
    const pid_t self = getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const pid_t writer = WriterOf(name.substr(prefix.size()));
        if (writer <= 0 || writer == self)
            continue;
        // A live process, or one that exists but cannot be signalled (EPERM), keeps its file; only
        // ESRCH, no such process, marks it stale.
        if (::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        const std::string stale = folder + name;
        struct stat info {};
        // lstat does not follow a symlink, so a symlink or other non-regular entry with a matching
        // name is left alone.
        if (::lstat(stale.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(stale.c_str());
    }
    ::closedir(dir);
}

} // namespace

void AtomicFileWriter::UseUnnamedTemporaries(bool use) {
    unnamedTemporaries = use;
}

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

bool AtomicFileWriter::OpenUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
    // Naming it at the end needs /proc (linkat with AT_EMPTY_PATH needs a privilege).
    if (::access("/proc/self/fd", X_OK) != 0)
        return false;
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    return fd_ >= 0;
#else
    (void)folder;
    return false;
#endif
}

bool AtomicFileWriter::OpenNamed() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TemporaryNameFor(path_);
        // O_EXCL makes a taken name fail with EEXIST, and the next counter value is then tried, up
        // to 100 times; any other error ends the attempt.
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporaryPath_ = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool AtomicFileWriter::Open() {
    // Discarding first means reopening a writer drops the temporary and buffer of an earlier,
    // uncommitted save.
    Discard();
    failed_ = false;
    // Only a regular file is ever replaced: a device, a pipe or a folder under the name is a
    // write error, and stays as it was.
    if (!IsReplaceableFile(path_)) {
        failed_ = true;
        return false;
    }
    RemoveStaleTemporaries(path_);
    // Falls back to a named temporary when unnamed ones are off or O_TMPFILE fails.
    if (!(unnamedTemporaries && OpenUnnamed(FolderOf(path_))) && !OpenNamed()) {
        failed_ = true;
        return false;
    }
    struct stat existing {};
    if (::stat(path_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd_, existing.st_mode & 07777);
    buffer_.reserve(kBufferSize);
    return true;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
    if (fd_ < 0 || failed_) {
        failed_ = true;
        return false;
    }
    // Example: 60 KiB buffered plus a 10 KiB write exceeds 64 KiB, so the 60 KiB are written out
    // first and the 10 KiB are then buffered.
    if (buffer_.size() + bytes.size() > kBufferSize && !Flush())
        return false;
    // A chunk of 64 KiB or more is written at once rather than kept.
    if (bytes.size() >= kBufferSize) {
        buffer_.assign(bytes);
        return Flush();
    }
    buffer_.append(bytes);
    return true;
}

bool AtomicFileWriter::Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        // Retried when a signal interrupts it; a write of 0 bytes counts as failure, so the loop
        // cannot spin.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            failed_ = true;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
    return true;
}

bool AtomicFileWriter::LinkUnnamed() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TemporaryNameFor(path_);
        // AT_SYMLINK_FOLLOW resolves the /proc link to the open file itself, which gives the
        // unnamed file a directory entry.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporaryPath_ = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool AtomicFileWriter::Commit() {
    if (fd_ < 0 || failed_) {
        Discard();
        failed_ = true;
        return false;
    }
    // The fsync comes before the naming and the rename, so the target name never points at data
    // not yet on disk.
    bool ok = Flush() && ::fsync(fd_) == 0;
    if (ok && temporaryPath_.empty())
        ok = LinkUnnamed();
    ok = ::close(fd_) == 0 && ok;
    // Reset even when close fails, so Discard does not close the descriptor a second time.
    fd_ = -1;
    if (ok)
        ok = ::rename(temporaryPath_.c_str(), path_.c_str()) == 0;
    if (!ok) {
        failed_ = true;
        // Unlinks a named temporary; an unnamed one that was never linked goes away with its
        // closed descriptor.
        Discard();
        return false;
    }
    // Cleared so the destructor's Discard does not unlink that name, which no longer exists after
    // the rename.
    temporaryPath_.clear();
    return true;
}

void AtomicFileWriter::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
    buffer_.clear();
}

bool SaveFileAtomically(const std::string& path, std::string_view content) {
    AtomicFileWriter file(path);
    if (!file.Open())
        return false;
    // The result can be ignored: a failed write sets failed_, and Commit then returns false.
    file.Write(content);
    return file.Commit();
}
