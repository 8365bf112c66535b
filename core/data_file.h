#pragma once

// The one way a data file (events.dat, holidays.dat, quillane.ini) is read, taken in again
// after another program changed it, and saved without losing that program's change. Each
// file supplies only its format and its merge (DataFileFormat).

#include "core/atomic_file.h"
#include "core/file_snapshot.h"

#include <string>
#include <string_view>

// What one kind of data file supplies: the program's data in memory (the event list, the
// holiday table, the settings), as the file's bytes and back, and its three-way merge.
class DataFileFormat {
public:
    virtual ~DataFileFormat() = default;
    // The data as the file's bytes.
    virtual std::string Encode() = 0;
    // Whether the data holds a change that base (the file as last read or written here)
    // does not.
    virtual bool ChangedSince(std::string_view base) = 0;
    // The data becomes what bytes hold.
    virtual void Take(std::string_view bytes) = 0;
    // The data becomes the three-way merge of base (what both sides started from), the data
    // itself, and theirs (the file as another program left it).
    virtual void Merge(std::string_view base, std::string_view theirs) = 0;
    // After bytes, which Encode gave, were saved.
    virtual void Saved(std::string_view /*bytes*/) {}
};

// Why a data file was not read or not saved, beyond what errno says.
enum class DataFileProblem {
    kNone,
    kNotRegular,    // a directory, FIFO, device or socket
    kUnreadable,    // this process may not read it, or the read broke off
    kTooLarge,      // larger than any file of its kind the program writes
    kLinkRefused,   // a symbolic link that another user could have planted
    kSaveCutShort,  // a save of it was cut short and cannot be finished now
    kKeepsChanging, // another program replaced it at every attempt to save
};

// The reason as words that follow the file's name ("events.dat is larger than ..."): one
// text for the window's messages and the terminal's. Null for kNone.
const char* DataFileProblemText(DataFileProblem problem);

class DataFile {
public:
    // Replacements of the file landing between the read and the exchange, one after
    // another, that a save takes in before it gives up.
    static constexpr int kSaveAttempts = 8;

    DataFile(std::string file_path, ReadBound read_bound)
        : path(std::move(file_path)), bound(read_bound) {}

    // Reads the file for the data: true with its bytes (and the base of later merges set),
    // false when it is missing or is not to be read. A file that is there but cannot be read
    // whole is never replaced afterwards (write_refused, problem saying why) until a reload
    // reads it.
    // A save of it cut short is not finished here: at start the window has finished every
    // one already (CompleteInterruptedSaves), and a reader that must not write leaves it.
    bool Read(std::string* bytes);
    // Takes in a change made to the file by another program: when its content is no longer
    // the one last read or written here, the data takes it (merged with the changes made
    // here and not yet saved, if any: merged_elsewhere) and true is returned. A file gone,
    // one that cannot be read, and one whose save was cut short and cannot be finished leave
    // the data as it is.
    bool Reload(DataFileFormat& format, FileWriter& writer = PosixFileWriter());
    // Replaces the file with the data. When the file is no longer the one last read or
    // written here (another program replaced or rewrote it, even in the moment before the
    // exchange), the data is first merged with it and then saved (merged_elsewhere). A file
    // that has gone is made again from the data; one that can no longer be read is left
    // alone. False leaves the file as it was, with write_error (errno) and problem saying why;
    // the data keeps its changes, and the next save stores them.
    bool Save(DataFileFormat& format, FileWriter& writer = PosixFileWriter());

    std::string path;
    ReadBound bound;
    // Not stored: the file as last read or written here, the base of a merge.
    FileSnapshot last_read;
    // Not stored: the file was there but could not be read, so saving it would lose it.
    bool write_refused = false;
    // Not stored: the errno of the last failed save; 0 after a success, after a refusal
    // (write_refused) and when the system gave no reason.
    int write_error = 0;
    // Not stored: why the last read or save failed, beyond errno.
    DataFileProblem problem = DataFileProblem::kNone;
    // Not stored: the last save or reload merged in changes made by another program.
    bool merged_elsewhere = false;

private:
    // The file as it is now, for a save or a reload: a save of it cut short is finished
    // first (with finish_with). False (with problem) when it is not to be read.
    bool ReadNow(SaveTarget* target, CurrentFile* now, FileWriter* finish_with);
    // Sets problem (and write_error) for a file that is not to be read; false when there is
    // none.
    bool Refuse(const CurrentFile& file);
};
