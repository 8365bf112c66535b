#include "core/data_file.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <thread>
#include <utility>

namespace {

// How long a save waits for another copy's save of a file in the same directory.
constexpr auto kLockWait = std::chrono::seconds(2);

// Holds the directory's lock against this program's other saves there (the window's, the
// terminal list's): without it, one could read the other's file in the moment between an
// exchange that took out a third program's file and the save of the merge, and take that
// file's changes for deletions. The lock is the directory's own (flock on it), so it
// leaves nothing behind. A lock not had within kLockWait, or not to be had at all on the
// file system, leaves the save to the exchange's check alone.
class DirectoryLock {
public:
    explicit DirectoryLock(int dir) : fd_(::fcntl(dir, F_DUPFD_CLOEXEC, 0)) {
        const auto until = std::chrono::steady_clock::now() + kLockWait;
        while (fd_.IsOpen() && ::flock(fd_.Get(), LOCK_EX | LOCK_NB) != 0 &&
               (errno == EWOULDBLOCK || errno == EINTR) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

private:
    UniqueFd fd_; // closing it gives the lock up
};

} // namespace

const char* DataFileProblemText(DataFileProblem problem) {
    switch (problem) {
    case DataFileProblem::kNone:
        return nullptr;
    case DataFileProblem::kNotRegular:
    case DataFileProblem::kUnreadable:
        return "exists but could not be read";
    case DataFileProblem::kTooLarge:
        return "is larger than any file Quillane writes";
    case DataFileProblem::kLinkRefused:
        return "is a symbolic link that another user could have made";
    case DataFileProblem::kSaveCutShort:
        return "was being saved when that save was cut short, and the save cannot be "
               "finished now";
    case DataFileProblem::kKeepsChanging:
        return "was replaced by another program at every attempt to save it";
    }
    return nullptr;
}

bool DataFile::Refuse(const CurrentFile& file) {
    switch (file.result) {
    case FileOpenResult::kOpened:
        if (file.too_large && bound.refuse_longer) {
            problem = DataFileProblem::kTooLarge;
            write_error = EFBIG;
            return true;
        }
        if (file.failed) {
            problem = DataFileProblem::kUnreadable;
            write_error = EIO;
            return true;
        }
        return false;
    case FileOpenResult::kMissing:
        return false;
    case FileOpenResult::kNotRegular:
        problem = DataFileProblem::kNotRegular;
        write_error = file.error ? file.error : EINVAL;
        return true;
    case FileOpenResult::kUnreadable:
        problem = DataFileProblem::kUnreadable;
        write_error = file.error ? file.error : EACCES;
        return true;
    }
    return false;
}

bool DataFile::Read(std::string* bytes) {
    problem = DataFileProblem::kNone;
    write_refused = false;
    last_read = FileSnapshot::Missing();
    bytes->clear();
    SaveTarget target;
    CurrentFile now;
    if (!ReadNow(&target, &now, nullptr)) {
        // A file that is there but not read: a save must not replace it. A missing
        // directory holds nothing to keep.
        write_refused = problem != DataFileProblem::kNone;
        if (problem != DataFileProblem::kUnreadable || now.result != FileOpenResult::kOpened)
            return false;
        // A read that broke off: what was read is shown, but never saved over the rest.
        last_read = FileSnapshot(now.identity, now.bytes);
        *bytes = std::move(now.bytes);
        return true;
    }
    if (now.result != FileOpenResult::kOpened)
        return false;
    last_read = FileSnapshot(now.identity, now.bytes);
    *bytes = std::move(now.bytes);
    return true;
}

bool DataFile::ReadNow(SaveTarget* target, CurrentFile* now, FileWriter* finish_with) {
    *now = CurrentFile{};
    // A target the caller found already (a save's first attempt, to lock its directory) is
    // not resolved again.
    if (!target->dir.IsOpen() && !FindSaveTarget(path, target)) {
        if (target->link_refused) {
            problem = DataFileProblem::kLinkRefused;
            write_error = EPERM;
            return false;
        }
        // No directory to hold it: as missing.
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        problem = DataFileProblem::kUnreadable;
        write_error = errno;
        return false;
    }
    const PendingSave pending =
        finish_with ? FinishInterruptedSave(*target, *finish_with) : PendingSave{};
    if (pending.state == PendingSave::State::kWaiting) {
        problem = DataFileProblem::kSaveCutShort;
        write_error = EIO;
        return false;
    }
    *now = ReadSaveTarget(*target, bound);
    // This process's own save, cut short and finished now, wrote what the data holds: it is
    // the base, not a change made elsewhere.
    if (pending.state == PendingSave::State::kCompleted && pending.ours &&
        now->result == FileOpenResult::kOpened && now->bytes == pending.content)
        last_read = FileSnapshot(now->identity, pending.content);
    return !Refuse(*now);
}

bool DataFile::Reload(DataFileFormat& format, FileWriter& writer) {
    merged_elsewhere = false;
    SaveTarget target;
    CurrentFile now;
    const DataFileProblem was = problem;
    problem = DataFileProblem::kNone;
    if (!ReadNow(&target, &now, &writer))
        return false;
    if (now.result != FileOpenResult::kOpened) {
        problem = was;
        return false;
    }
    if (!last_read.ContentDiffers(now.identity, now.bytes)) {
        last_read.identity = now.identity;
        problem = write_refused ? was : DataFileProblem::kNone;
        return false;
    }
    // Nothing changed here since the file was read: the file is taken as it is, without
    // the cost of a merge.
    if (format.ChangedSince(last_read.bytes)) {
        format.Merge(last_read.bytes, now.bytes);
        merged_elsewhere = true;
    } else {
        format.Take(now.bytes);
    }
    write_refused = false;
    last_read = FileSnapshot(now.identity, std::move(now.bytes));
    return true;
}

bool DataFile::Save(DataFileFormat& format, FileWriter& writer) {
    write_error = 0;
    merged_elsewhere = false;
    // A refused file keeps the problem that refused it, for the message.
    if (write_refused)
        return false;
    problem = DataFileProblem::kNone;
    std::optional<DirectoryLock> lock;
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        SaveTarget target;
        CurrentFile now;
        if (!lock && FindSaveTarget(path, &target))
            lock.emplace(target.dir.Get());
        // What it holds now cannot be merged, so it is not replaced.
        if (!ReadNow(&target, &now, &writer))
            return false;
        if (!target.dir.IsOpen()) {
            write_error = ENOENT;
            return false;
        }
        if (now.result == FileOpenResult::kOpened &&
            last_read.ContentDiffers(now.identity, now.bytes)) {
            format.Merge(last_read.bytes, now.bytes);
            merged_elsewhere = true;
            // The data holds the file's changes now, even should the write fail.
            last_read = FileSnapshot(now.identity, now.bytes);
        }
        std::string content = format.Encode();
        errno = 0;
        Replacement done = ReplaceSaveTarget(target, content, &now, bound, writer);
        switch (done.outcome) {
        case Replacement::Outcome::kReplaced:
            format.Saved(content);
            last_read = FileSnapshot(done.written, std::move(content));
            return true;
        case Replacement::Outcome::kOtherOut:
            // Another program's file landed between the read and the exchange, and the
            // content took its place: its change is merged in (it replaced the file read
            // now), and the merge saved in turn.
            format.Merge(now.bytes, done.came_out.bytes);
            merged_elsewhere = true;
            last_read = FileSnapshot(done.written, std::move(content));
            break;
        case Replacement::Outcome::kChanged:
            break;
        case Replacement::Outcome::kFailed:
            write_error = done.error;
            if (done.error == EFBIG)
                problem = DataFileProblem::kTooLarge;
            return false;
        }
    }
    problem = DataFileProblem::kKeepsChanging;
    write_error = EBUSY;
    return false;
}
