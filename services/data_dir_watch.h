#pragma once

// Tells when another program has put a file into the data directory: a file renamed into it
// (how sync programs replace a file) or written there and closed (a rewrite in place). It
// watches the directory itself (inotify), so that a file replaced by a rename is seen as
// well as one rewritten, and costs nothing between changes: no timer runs and the process
// sleeps. A file is reported once its writer has closed it, never half written; the names
// that change within a short settling time are reported together. Names starting with a dot
// (the temporary files of saves, ours and the sync programs') are not reported.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DataDirWatch {
public:
    using Changed = std::function<void(const std::vector<std::string>& names)>;

    // What is reported: the files put there (the data directory's watch), or those removed
    // or moved away as well (a calendar folder, whose files another program deletes).
    enum class Seen { kPut, kPutOrRemoved };

    DataDirWatch(const std::string& dir, Changed changed, int settle_ms = kSettleMs,
                 Seen seen = Seen::kPut);
    ~DataDirWatch();
    DataDirWatch(const DataDirWatch&) = delete;
    DataDirWatch& operator=(const DataDirWatch&) = delete;

    // False when the system gave no watch (changes on disk are then seen only at a save).
    bool Active() const;

    // Long enough for a sync program's burst of files, short against the second a change
    // may take to show.
    static constexpr int kSettleMs = 50;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
