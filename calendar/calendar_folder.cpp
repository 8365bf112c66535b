#include "calendar/calendar_folder.h"

#include "calendar/event_record.h"
#include "calendar/ical_support.h"

#include "core/atomic_file.h"
#include "core/cp1252.h"
#include "core/crt.h"
#include "core/file_snapshot.h"
#include "core/regular_file.h"
#include "core/xdg_dirs.h"
#include "events/event.h"
#include "events/events_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace {

constexpr std::size_t kRecordSize = EventFileStruct::kSize;
// An item is read as an import file is; a larger one is no item the program wrote.
constexpr ReadBound kItemBound{kMaxImportBytes, true};
// The map holds a line of at most a few hundred bytes per event (and per item the program
// cannot hold); a file far beyond what the largest events.dat needs is no map of ours.
constexpr std::uint64_t kMaxMapBytes = 2 * EventsFile::kMaxRecords * 1024;

constexpr char kMapHeader[] = "quillane calendar folder map 1";

// What an item of the map is.
enum class State : char {
    kWritten = 'w', // the file holds what the program wrote
    kTaken = 't',   // the file holds what another program wrote, taken in as the record
    kNoFile = '-',  // the event is switched off: its file was removed, the UID kept
    kCannot = 'u',  // the program cannot hold the item; record: the event it stood for, if any
};

} // namespace

// One item as the map remembers it.
struct FolderEntry {
    State state = State::kWritten;
    std::string file; // its name in the folder
    std::string uid;  // the UID the program writes it with
    std::string key;  // RecordKey of the event it stands for (empty: none)
    std::uint64_t hash = 0;
    std::uint64_t size = 0;
    // The file as last seen (a look that finds it the same needs no read).
    std::uint64_t device = 0, inode = 0;
    std::int64_t mtime_ns = 0;
    // Not stored: a Modify hook's record (its key), until the file is written for it.
    std::string pending;

    const std::string& Want() const { return pending.empty() ? key : pending; }
    bool HasFile() const { return state == State::kWritten || state == State::kTaken; }
};

struct CalendarFolder::Map {
    std::vector<FolderEntry> entries;
    // Modify hooks not yet written out: the key an item stood for, and the new one.
    std::vector<std::pair<std::string, std::string>> renames;
    // For a map kept between steps: the file it was read from or written to, as then; a file
    // found otherwise (another process's step) is read again.
    bool kept = false;
    FileIdentity identity;
};

namespace {

// ---- the map's text

// A name or UID in a line of the map: bytes that would break the line as %XX.
void AppendEscaped(std::string* out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto needs_escape = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || byte == '%';
    };
    if (std::none_of(text.begin(), text.end(), needs_escape)) {
        out->append(text); // as nearly every name and UID is
        return;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || byte == '%') {
            out->push_back('%');
            out->push_back(kHex[byte >> 4]);
            out->push_back(kHex[byte & 15]);
        } else {
            out->push_back(c);
        }
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool Unescape(std::string_view text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

void AppendHex(std::string* out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out->push_back(kHex[byte >> 4]);
        out->push_back(kHex[byte & 15]);
    }
}

bool FromHex(std::string_view text, std::string* out) {
    if (text.size() % 2 != 0)
        return false;
    out->clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

template <class T> bool ParseNumber(std::string_view text, int base, T* out) {
    if (text.empty() || text.size() > 20)
        return false;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(copy.c_str(), &end, base);
    if (errno != 0 || end != copy.c_str() + copy.size() || copy[0] == '-' || copy[0] == '+')
        return false;
    *out = static_cast<T>(value);
    return true;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

// A record as the save writes it ends in 56 bytes of zeros and the version 1: the map keeps
// the fields before them.
constexpr std::size_t kStoredFields = 54;
constexpr char kRecordEnd[] = {1, 0};

bool HasPlainEnd(std::string_view record) {
    return record.size() == kRecordSize &&
           record.find_first_not_of('\0', kStoredFields) == kRecordSize - 2 &&
           record.substr(kRecordSize - 2) == std::string_view(kRecordEnd, 2);
}

std::string_view CompactKey(std::string_view key) {
    return HasPlainEnd(key) ? key.substr(0, kStoredFields) : key;
}

bool ExpandKey(std::string* key) {
    if (key->size() == kStoredFields) {
        key->resize(kRecordSize - 2, '\0');
        key->append(kRecordEnd, 2);
    }
    return key->size() == kRecordSize;
}

std::string MapText(const CalendarFolder::Map& map, const std::string& data_dir,
                    const std::string& folder) {
    std::string out = kMapHeader;
    out += "\ndata\t";
    AppendEscaped(&out, data_dir);
    out += "\nfolder\t";
    AppendEscaped(&out, folder);
    out += '\n';
    // A line of an item is some 250 bytes; the map of 10,000 is made at every step that
    // changes one.
    out.reserve(out.size() + map.entries.size() * 272 + 32);
    const auto append_number = [&out](auto value, int base) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
        out.append(digits, end);
    };
    for (const FolderEntry& e : map.entries) {
        out += "item\t";
        out += static_cast<char>(e.state);
        out += '\t';
        AppendEscaped(&out, e.file);
        out += '\t';
        AppendEscaped(&out, e.uid);
        out += '\t';
        if (e.key.empty())
            out += '-';
        else
            AppendHex(&out, CompactKey(e.key));
        // The hash as 16 hexadecimal digits, the rest in decimal.
        out += '\t';
        for (int shift = 60; shift >= 0; shift -= 4)
            out += "0123456789abcdef"[(e.hash >> shift) & 15];
        for (const std::uint64_t n : {e.size, e.device, e.inode}) {
            out += '\t';
            append_number(n, 10);
        }
        out += '\t';
        append_number(e.mtime_ns, 10);
        out += '\n';
    }
    out += "end\t" + std::to_string(map.entries.size()) + '\n';
    return out;
}

// The map from its text; false when it is not one of this data directory and folder, or
// is damaged anywhere (it then counts as none).
bool ParseMap(std::string_view text, const std::string& data_dir, const std::string& folder,
              CalendarFolder::Map* map) {
    map->entries.clear();
    std::size_t pos = 0;
    std::size_t line_no = 0;
    bool ended = false;
    std::string scratch;
    while (pos < text.size()) {
        const std::size_t newline = text.find('\n', pos);
        if (newline == std::string_view::npos || ended)
            return false; // cut short, or something after the end
        const std::string_view line = text.substr(pos, newline - pos);
        pos = newline + 1;
        const std::vector<std::string_view> f = Fields(line);
        switch (line_no++) {
        case 0:
            if (line != kMapHeader)
                return false;
            continue;
        case 1:
            if (f.size() != 2 || f[0] != "data" || !Unescape(f[1], &scratch) || scratch != data_dir)
                return false;
            continue;
        case 2:
            if (f.size() != 2 || f[0] != "folder" || !Unescape(f[1], &scratch) || scratch != folder)
                return false;
            continue;
        default:
            break;
        }
        if (f.size() == 2 && f[0] == "end") {
            std::size_t count = 0;
            if (!ParseNumber(f[1], 10, &count) || count != map->entries.size())
                return false;
            ended = true;
            continue;
        }
        if (f.size() != 10 || f[0] != "item" || f[1].size() != 1)
            return false;
        FolderEntry e;
        const char state = f[1][0];
        if (state != 'w' && state != 't' && state != '-' && state != 'u')
            return false;
        e.state = static_cast<State>(state);
        if (!Unescape(f[2], &e.file) || !Unescape(f[3], &e.uid) || e.file.empty())
            return false;
        if (f[4] != "-" && (!FromHex(f[4], &e.key) || !ExpandKey(&e.key)))
            return false;
        if (e.key.empty() && e.state != State::kCannot)
            return false;
        if (f[5].size() != 16 || !ParseNumber(f[5], 16, &e.hash) ||
            !ParseNumber(f[6], 10, &e.size) || !ParseNumber(f[7], 10, &e.device) ||
            !ParseNumber(f[8], 10, &e.inode) || !ParseNumber(f[9], 10, &e.mtime_ns))
            return false;
        map->entries.push_back(std::move(e));
    }
    return ended;
}

// ---- the folder's files

// A file of the folder that may be an item: "*.ics", no dot file, nothing that would break a
// line of the map.
bool IsItemName(std::string_view name) {
    if (name.size() <= 4 || name[0] == '.' || !name.ends_with(".ics"))
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/';
    });
}

struct FolderFile {
    bool link = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtime_ns = 0;
};

bool SameAsSeen(const FolderEntry& e, const FolderFile& f) {
    return !f.link && e.device == f.device && e.inode == f.inode && e.size == f.size &&
           e.mtime_ns == f.mtime_ns;
}

void Remember(FolderEntry* e, std::string_view bytes, const FolderFile& seen) {
    e->hash = Fnv1a(bytes);
    e->size = bytes.size();
    e->device = seen.device;
    e->inode = seen.inode;
    e->mtime_ns = seen.mtime_ns;
    if (seen.link)
        e->device = e->inode = 0, e->mtime_ns = 0; // a link is read at every look
}

FolderFile SeenOf(const struct stat& st) {
    FolderFile f;
    f.link = S_ISLNK(st.st_mode);
    f.device = st.st_dev;
    f.inode = st.st_ino;
    f.size = static_cast<std::uint64_t>(st.st_size);
    f.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return f;
}

// Whether a writer of ours that made a new file there (".<item>.quillane-<pid>-XXXXXX") is
// gone, so that its file is litter.
bool IsLeftover(std::string_view name) {
    const std::size_t mark = name.rfind(".quillane-");
    if (name.empty() || name[0] != '.' || mark == std::string_view::npos)
        return false;
    std::string_view rest = name.substr(mark + 10);
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || rest.size() - dash != 7)
        return false;
    long pid = 0;
    if (!ParseNumber(rest.substr(0, dash), 10, &pid) || pid <= 0)
        return false;
    return pid != static_cast<long>(::getpid()) && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
           errno == ESRCH;
}

// The folder, open, and its items' names with what a look at each finds.
struct FolderListing {
    UniqueFd dir;
    std::unordered_map<std::string, FolderFile> files;
};

bool ListFolder(const std::string& folder, FolderListing* listing, std::string* error) {
    listing->dir = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing->dir.IsOpen()) {
        *error =
            "The calendar folder " + folder + " cannot be opened: " + std::strerror(errno) + ".";
        return false;
    }
    const int copy = ::fcntl(listing->dir.Get(), F_DUPFD_CLOEXEC, 0);
    DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!d) {
        if (copy >= 0)
            ::close(copy);
        *error = "The calendar folder " + folder + " cannot be read: " + std::strerror(errno) + ".";
        return false;
    }
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view name = entry->d_name;
        if (!IsItemName(name)) {
            if (IsLeftover(name))
                ::unlinkat(listing->dir.Get(), entry->d_name, 0);
            continue;
        }
        struct stat st {};
        if (::fstatat(listing->dir.Get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            continue;
        listing->files.emplace(std::string(name), SeenOf(st));
    }
    ::closedir(d);
    return true;
}

// An item's file as it is now, through the link rule of the save (a link another user could
// have planted is not followed). False when it cannot be read (then nothing is done with it).
bool ReadItem(const std::string& folder, const std::string& name, CurrentFile* out,
              SaveTarget* target, std::string* error) {
    if (!FindSaveTarget(folder + "/" + name, target)) {
        if (target->link_refused)
            *error = name + " in the calendar folder is a link that another user could have "
                            "made; it is left alone.";
        else
            *error =
                name + " in the calendar folder cannot be found: " + std::strerror(errno) + ".";
        return false;
    }
    *out = ReadSaveTarget(*target, kItemBound);
    if (out->result == FileOpenResult::kMissing)
        return true;
    if (out->result != FileOpenResult::kOpened || out->failed) {
        *error = name + " in the calendar folder cannot be read.";
        if (out->error != 0)
            errno = out->error; // (a caller short of descriptors tries again)
        return false;
    }
    return true;
}

bool WriteAllTo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

enum class Put { kWritten, kChanged, kFailed };

// One item's new bytes on their way into the folder: a new dot file beside the item, written,
// flushed (with the others of its batch), then exchanged with what was there (made anew where
// there was nothing). expected is what the caller read: another program's file landing since
// is put back under a name of its own (came_out), so that neither is lost.
struct ItemWrite {
    SaveTarget target;
    CurrentFile expected;
    std::string bytes;
    std::string temp; // the dot file's name, while it is there
    UniqueFd fd;
    struct stat made {};
    int error = 0;

    // The dot file goes (after a failure, or once what came out of the exchange is read).
    void Drop() {
        fd = UniqueFd();
        if (!temp.empty())
            ::unlinkat(target.dir.Get(), temp.c_str(), 0);
        temp.clear();
    }
};

// The dot file made and its bytes written, not yet flushed. False (error set, nothing left)
// when it cannot be.
bool WriteTemp(ItemWrite* w) {
    static unsigned counter = 0;
    const int dir = w->target.dir.Get();
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".quillane-%ld-%06u", static_cast<long>(::getpid()),
                  ++counter % 1000000u);
    const std::string temp = "." + w->target.name + suffix;
    // A new item gets the umask's bits, as the sync program's own would.
    w->fd = UniqueFd(
        ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!w->fd.IsOpen()) {
        w->error = errno;
        return false;
    }
    w->temp = temp;
    if (w->expected.result == FileOpenResult::kOpened) {
        // The file keeps its mode, as another program (or the user) set it.
        struct stat old {};
        if (::fstatat(dir, w->target.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0)
            ::fchmod(w->fd.Get(), old.st_mode & 0777);
    }
    if (!WriteAllTo(w->fd.Get(), w->bytes) || ::fstat(w->fd.Get(), &w->made) != 0) {
        w->error = errno;
        w->Drop();
        return false;
    }
    return true;
}

// The written dot files made durable, before any of them takes an item's name. More than one
// are flushed by one sync of each file system they are on (one flush of the journal instead
// of one per file; the kernel tells a writeback error of any in its result); a file system
// whose sync fails has each of its files flushed on its own, and a file that cannot be is
// dropped.
void FlushTemps(const std::vector<ItemWrite*>& writes) {
    std::vector<dev_t> synced;
    if (writes.size() > 1) {
        std::vector<dev_t> tried;
        for (const ItemWrite* w : writes) {
            const dev_t device = w->made.st_dev;
            if (!w->fd.IsOpen() || std::find(tried.begin(), tried.end(), device) != tried.end())
                continue;
            tried.push_back(device);
            if (::syncfs(w->fd.Get()) == 0)
                synced.push_back(device);
        }
    }
    for (ItemWrite* w : writes) {
        if (!w->fd.IsOpen() ||
            std::find(synced.begin(), synced.end(), w->made.st_dev) != synced.end())
            continue;
        if (::fsync(w->fd.Get()) != 0) {
            w->error = errno;
            w->Drop();
        }
    }
}

// The flushed dot file put in the item's place; seen gets the new file.
Put InstallTemp(ItemWrite* w, FolderFile* seen, std::string* came_out) {
    const int dir = w->target.dir.Get();
    const char* temp = w->temp.c_str();
    const char* name = w->target.name.c_str();
    const bool existed = w->expected.result == FileOpenResult::kOpened;
    w->fd = UniqueFd();
    if (::renameat2(dir, temp, dir, name, existed ? RENAME_EXCHANGE : RENAME_NOREPLACE) != 0) {
        const int why = errno;
        if (why == EINVAL || why == ENOSYS || why == EOPNOTSUPP) {
            // A file system that cannot exchange: the check as late as it can be.
            const CurrentFile now = ReadSaveTarget(w->target, kItemBound);
            if ((now.result == FileOpenResult::kOpened) != existed ||
                (existed && now.bytes != w->expected.bytes)) {
                w->Drop();
                return Put::kChanged;
            }
            if (::renameat(dir, temp, dir, name) != 0) {
                w->error = errno;
                w->Drop();
                return Put::kFailed;
            }
            w->temp.clear();
        } else {
            w->Drop();
            if (why == ENOENT || why == EEXIST)
                return Put::kChanged;
            w->error = why;
            return Put::kFailed;
        }
    } else if (existed) {
        // What came out is under the temporary name now.
        SaveTarget at;
        at.dir = UniqueFd(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
        at.name = w->temp;
        const CurrentFile out = ReadSaveTarget(at, kItemBound);
        if (out.result == FileOpenResult::kOpened && out.bytes != w->expected.bytes)
            *came_out = out.bytes;
        w->Drop();
    } else {
        w->temp.clear();
    }
    *seen = SeenOf(w->made);
    seen->link = false;
    return Put::kWritten;
}

// One item put on its own: written, flushed and installed.
Put PutItem(ItemWrite* w, FolderFile* seen, std::string* came_out) {
    if (!WriteTemp(w))
        return Put::kFailed;
    FlushTemps({w});
    if (!w->fd.IsOpen())
        return Put::kFailed;
    return InstallTemp(w, seen, came_out);
}

} // namespace

// ---- quillane.conf

namespace {

void AppendUtf8(std::string* out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A value as QSettings writes it in an INI file: plain UTF-8, or parts in double quotes, with
// C escapes in either (\x and octal ones name a character); a ';' outside quotes starts a
// comment and a ',' parts a list. False for a list or a value that is no string.
bool UnescapeIniValue(std::string_view raw, std::string* out) {
    out->clear();
    bool quoted = false;
    std::size_t trailing_blanks = 0; // unquoted blanks at the end, which are not the value's
    std::size_t i = 0;
    while (i < raw.size() && IsBlank(raw[i]))
        ++i;
    for (; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
            trailing_blanks = 0;
            continue;
        }
        if (!quoted && c == ';')
            break;
        if (!quoted && c == ',')
            return false;
        if (c != '\\') {
            out->push_back(c);
            trailing_blanks = !quoted && IsBlank(c) ? trailing_blanks + 1 : 0;
            continue;
        }
        trailing_blanks = 0;
        if (++i >= raw.size())
            break;
        const char e = raw[i];
        switch (e) {
        case 'a':
            out->push_back('\a');
            break;
        case 'b':
            out->push_back('\b');
            break;
        case 'f':
            out->push_back('\f');
            break;
        case 'n':
            out->push_back('\n');
            break;
        case 'r':
            out->push_back('\r');
            break;
        case 't':
            out->push_back('\t');
            break;
        case 'v':
            out->push_back('\v');
            break;
        case 'x': {
            char32_t code = 0;
            std::size_t digits = 0;
            while (i + 1 < raw.size() && digits < 8 &&
                   HexValue(static_cast<char>(std::tolower(raw[i + 1]))) >= 0) {
                code = code * 16 +
                       static_cast<char32_t>(HexValue(static_cast<char>(std::tolower(raw[++i]))));
                ++digits;
            }
            AppendUtf8(out, code);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                char32_t code = static_cast<char32_t>(e - '0');
                for (int n = 0;
                     n < 2 && i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7'; ++n)
                    code = code * 8 + static_cast<char32_t>(raw[++i] - '0');
                AppendUtf8(out, code);
            } else {
                out->push_back(e); // \" \' \\ \? and any other: the character itself
            }
            break;
        }
    }
    out->resize(out->size() - std::min(trailing_blanks, out->size()));
    // QSettings marks a string that begins with '@' by another, and other types by "@Type(".
    if (out->starts_with("@@"))
        out->erase(0, 1);
    else if (out->starts_with("@"))
        return false;
    return true;
}

} // namespace

std::string CalendarFolderFromConf(std::string_view text) {
    bool in_group = false;
    std::string folder;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            in_group = close != std::string_view::npos && line.substr(1, close - 1) == "Calendar";
            continue;
        }
        if (!in_group)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, equals);
        while (!key.empty() && IsBlank(key.back()))
            key.remove_suffix(1);
        if (key != "Folder")
            continue;
        std::string value;
        folder = UnescapeIniValue(line.substr(equals + 1), &value) ? value : std::string();
    }
    if (folder.empty() || folder[0] != '/' || folder.find('\0') != std::string::npos)
        return {};
    return folder;
}

std::string ConfiguredCalendarFolder() {
    const std::string config = XdgBaseDir(XdgDir::kConfig);
    if (config.empty())
        return {};
    const FileBytes conf = ReadRegularFile((config + "/quillane/quillane.conf").c_str(), 1 << 20);
    if (conf.result != FileOpenResult::kOpened || conf.failed || conf.longer)
        return {};
    return CalendarFolderFromConf(conf.bytes);
}

// ---- items

namespace {

// What a file of the folder means to the program.
struct ParsedItem {
    std::unique_ptr<Event> event; // null: the program cannot hold it
    std::string uid;
    std::string item;   // its name, for the summary
    std::string reason; // why it cannot be held
};

std::string WithoutFinalStop(std::string text) {
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// An item as the import reads it, so that it means the same as when imported.
ParsedItem ParseItem(std::string_view bytes) {
    ParsedItem parsed;
    ImportResult result = ImportCalendar(bytes, Events());
    parsed.item = "(no name)";
    if (!result.error.empty()) {
        parsed.reason = WithoutFinalStop(result.error);
    } else if (!result.skipped.empty()) {
        parsed.item = result.skipped.front().item;
        parsed.reason = result.skipped.front().reason;
    } else if (result.added.size() == 1 && result.duplicates == 0) {
        parsed.uid = result.added_uids.front();
        parsed.item = Cp1252ToUtf8(TextOf(result.added.front()->name));
        parsed.event = std::move(result.added.front());
    } else if (result.added.empty()) {
        parsed.reason = "it holds no event";
    } else {
        parsed.item = Cp1252ToUtf8(TextOf(result.added.front()->name));
        parsed.reason = "it holds several events";
    }
    return parsed;
}

// A new UID: a random UUID (RFC 9562, version 4), which every server takes.
std::string NewUid() {
    unsigned char bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            std::abort(); // the kernel's random source has no failure a caller could mend
        got += static_cast<std::size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[40];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// The file name the program gives a new item.
std::string FileNameOf(const std::string& uid) {
    return uid + ".ics";
}

} // namespace

namespace {

// The bytes of one event's item under uid: the export's VCALENDAR of that event alone (empty
// for a record with no date, which gets no item).
std::string ItemText(const Event& e, const std::string& uid) {
    return EventItemText(e, uid);
}

// The map's file is locked for the length of a step, so that the window's step and
// quillane-list's do not cross. A step takes well under a second; a lock held for longer is
// a process stuck, and waiting on it would hang the window: the step is then not made.
class MapLock {
public:
    explicit MapLock(const std::string& map_path)
        : fd_(::open((map_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                     0600)) {
        if (!fd_.IsOpen()) {
            error_ = errno;
            return;
        }
        for (int tries = 0; tries < 500; ++tries) {
            if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                error_ = errno;
                return;
            }
            ::usleep(10'000);
        }
        error_ = EWOULDBLOCK;
    }
    bool Held() const { return held_; }
    int Error() const { return error_; }

private:
    UniqueFd fd_;
    bool held_ = false;
    int error_ = 0;
};

std::string AbsoluteDir(const std::string& dir) {
    char resolved[PATH_MAX];
    if (::realpath(dir.empty() ? "." : dir.c_str(), resolved))
        return resolved;
    return dir;
}

// The folder's path as the map names it: absolute, without a trailing slash.
std::string CleanFolder(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

// One step's state: the lock, the map as read, the folder's listing.
struct FolderStep {
    std::string map_path;
    std::string data_dir;
    std::unique_ptr<MapLock> lock;
    CalendarFolder::Map map;
    bool map_changed = false;
};

CalendarFolder::CalendarFolder(std::string folder, std::string data_dir)
    : folder_(CleanFolder(std::move(folder))), data_dir_(std::move(data_dir)),
      pending_(std::make_unique<Map>()), cache_(std::make_unique<Map>()) {}

CalendarFolder::~CalendarFolder() = default;

std::string CalendarFolder::MapPath() const {
    const std::string state = SaveJournalDirectory();
    if (state.empty())
        return {};
    const std::string data = AbsoluteDir(data_dir_);
    char name[64];
    std::snprintf(name, sizeof name, "/calendar-folder-%016llx.map",
                  static_cast<unsigned long long>(Fnv1a(data + '\0' + folder_)));
    return state + name;
}

namespace {

// The map's bytes, read as far as its size at the open and no further than the bound.
bool ReadMap(const std::string& path, std::string* text) {
    RegularFileReader reader(path.c_str());
    if (!reader.IsOpen() || reader.Size() > kMaxMapBytes)
        return false;
    // One byte past the size tells a file that grew since the open.
    text->assign(static_cast<std::size_t>(reader.Size()) + 1, '\0');
    const std::size_t got = reader.Read(text->data(), text->size());
    if (reader.Failed() || got != reader.Size())
        return false;
    text->resize(got);
    return true;
}

bool BeginStep(const CalendarFolder& folder, const std::string& data_dir_given,
               const CalendarFolder::Map& pending, CalendarFolder::Map* cache, FolderStep* step,
               FolderReport* report) {
    step->map_path = folder.MapPath();
    if (step->map_path.empty()) {
        report->errors.push_back("There is no state directory of this user's own for the "
                                 "calendar folder's map ($XDG_STATE_HOME/quillane).");
        return false;
    }
    step->data_dir = AbsoluteDir(data_dir_given);
    step->lock = std::make_unique<MapLock>(step->map_path);
    if (!step->lock->Held()) {
        const int error = step->lock->Error();
        report->errors.push_back(
            error == EWOULDBLOCK
                ? std::string("Another step of the calendar folder has held its map for five "
                              "seconds; this one is not made.")
                : "The calendar folder's map cannot be locked: " +
                      std::string(std::strerror(error)) + ".");
        return false;
    }
    // A map that is missing, cannot be read whole or is damaged counts as none: each item of
    // the folder is then matched to an equal event, or taken in as new.
    std::string text;
    const FileIdentity now = IdentifyFile(step->map_path.c_str());
    if (cache && cache->kept && now == cache->identity) {
        step->map.entries = std::move(cache->entries);
        for (FolderEntry& e : step->map.entries)
            e.pending.clear();
    } else if (!ReadMap(step->map_path, &text) ||
               !ParseMap(text, step->data_dir, folder.Folder(), &step->map)) {
        step->map.entries.clear();
    }
    if (cache)
        cache->kept = false;
    // The Modify hooks not yet written out.
    for (const auto& [before, after] : pending.renames) {
        for (FolderEntry& e : step->map.entries)
            if (e.state != State::kCannot && e.Want() == before) {
                e.pending = after == e.key ? std::string() : after;
                break;
            }
    }
    return true;
}

// The map replaced atomically (a new file of this user's alone, flushed, renamed over it);
// the step's lock keeps other writers of it out.
bool ReplaceMap(const std::string& path, std::string_view text) {
    const std::size_t slash = path.rfind('/');
    const UniqueFd dir(::open(path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen())
        return false;
    const std::string name = path.substr(slash + 1);
    const std::string temp = "." + name + ".quillane-" + std::to_string(::getpid()) + "-map000";
    const UniqueFd fd(::openat(dir.Get(), temp.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.IsOpen())
        return false;
    if (!WriteAllTo(fd.Get(), text) || ::fsync(fd.Get()) != 0 ||
        ::renameat(dir.Get(), temp.c_str(), dir.Get(), name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(dir.Get(), temp.c_str(), 0);
        errno = error;
        return false;
    }
    ::fsync(dir.Get());
    return true;
}

bool SaveMap(FolderStep* step, const std::string& folder, FolderReport* report) {
    if (!step->map_changed)
        return true;
    if (!ReplaceMap(step->map_path, MapText(step->map, step->data_dir, folder))) {
        report->errors.push_back("The calendar folder's map could not be saved: " +
                                 std::string(std::strerror(errno)) + ".");
        return false;
    }
    step->map_changed = false;
    return true;
}

// After a step: the map kept for the next while the file holds it.
void KeepMap(FolderStep* step, CalendarFolder::Map* cache) {
    if (step->map_changed || step->map_path.empty())
        return; // not saved: the file is what counts
    cache->entries = std::move(step->map.entries);
    cache->identity = IdentifyFile(step->map_path.c_str());
    cache->kept = true;
}

// The renames still waiting after a step.
void KeepRenames(const FolderStep& step, CalendarFolder::Map* pending) {
    pending->renames.clear();
    for (const FolderEntry& e : step.map.entries)
        if (!e.pending.empty())
            pending->renames.emplace_back(e.key, e.pending);
}

// The events' keys, a record each, by one encoding of the list.
std::vector<std::string> KeysOf(const Events& events) {
    EventsFile codec("");
    const std::string records = codec.Encode(events);
    std::vector<std::string> keys;
    keys.reserve(static_cast<std::size_t>(events.GetItemsInContainer()));
    for (std::size_t at = 0; at + kRecordSize <= records.size(); at += kRecordSize)
        keys.push_back(RecordKey(std::string_view(records).substr(at, kRecordSize)));
    return keys;
}

} // namespace

// ---- folder to program

namespace {

// The events by key, with how many items of the map stand for each key: an event beyond
// them is one no item stands for.
class EventIndex {
public:
    EventIndex(const Events& events, const std::vector<FolderEntry>& entries) {
        const std::vector<std::string> keys = KeysOf(events);
        for (std::size_t i = 0; i < keys.size(); ++i)
            events_[keys[i]].push_back(events[static_cast<int>(i)]);
        for (const FolderEntry& e : entries)
            Claim(e.Want());
    }
    void Claim(const std::string& key) {
        if (!key.empty())
            ++claims_[key];
    }
    void Unclaim(const std::string& key) {
        if (!key.empty())
            --claims_[key];
    }
    // An event of key, taken out of the index (null when there is none).
    Event* Take(const std::string& key) {
        const auto found = events_.find(key);
        if (found == events_.end() || found->second.empty())
            return nullptr;
        Event* e = found->second.back();
        found->second.pop_back();
        return e;
    }
    void Put(const std::string& key, Event* e) { events_[key].push_back(e); }
    // Whether an event of key has no item standing for it.
    bool Unclaimed(const std::string& key) const {
        const auto found = events_.find(key);
        const auto claims = claims_.find(key);
        const std::size_t have = found == events_.end() ? 0 : found->second.size();
        const long claimed = claims == claims_.end() ? 0 : claims->second;
        return static_cast<long>(have) > claimed;
    }

private:
    std::unordered_map<std::string, std::vector<Event*>> events_;
    std::unordered_map<std::string, long> claims_;
};

// What a step does to the event list, made at its end.
struct EventChanges {
    std::vector<Event*> deleted;
    std::vector<std::unique_ptr<Event>> added;
    bool replaced = false;
    bool Any() const { return replaced || !deleted.empty() || !added.empty(); }
};

std::string StemOf(const std::string& file) {
    return file.substr(0, file.size() - 4);
}

// A file another program added: the event it means, or one equal to it that no item stands
// for yet (the map was lost, or the program's own file written before a crash).
void TakeNewItem(const std::string& folder, const std::string& name, const FolderFile& seen,
                 FolderStep* step, EventIndex* index, EventChanges* changes, FolderReport* report) {
    CurrentFile cur;
    SaveTarget target;
    std::string error;
    if (!ReadItem(folder, name, &cur, &target, &error)) {
        report->errors.push_back(error);
        return;
    }
    if (cur.result != FileOpenResult::kOpened)
        return;
    FolderEntry e;
    e.file = name;
    Remember(&e, cur.bytes, seen);
    ParsedItem parsed;
    if (cur.too_large) {
        parsed.item = "(no name)";
        parsed.reason = "it is larger than any calendar item the program reads (4 MB)";
    } else {
        parsed = ParseItem(cur.bytes);
    }
    e.uid = parsed.uid.empty() ? StemOf(name) : parsed.uid;
    step->map_changed = true;
    if (!parsed.event) {
        e.state = State::kCannot;
        report->unholdable.push_back({name, parsed.item, parsed.reason});
        step->map.entries.push_back(std::move(e));
        return;
    }
    e.state = State::kTaken;
    e.key = RecordKey(*parsed.event);
    if (!index->Unclaimed(e.key)) {
        index->Put(e.key, parsed.event.get());
        changes->added.push_back(std::move(parsed.event));
        ++report->added;
    }
    index->Claim(e.key);
    step->map.entries.push_back(std::move(e));
}

// A file of the map that another program changed: its event takes the change, unless the
// event changed here too (then both are kept, as the merge keeps both).
void TakeChangedItem(const std::string& folder, FolderEntry* e, const FolderFile& seen,
                     FolderStep* step, EventIndex* index, EventChanges* changes,
                     FolderReport* report) {
    CurrentFile cur;
    SaveTarget target;
    std::string error;
    if (!ReadItem(folder, e->file, &cur, &target, &error)) {
        report->errors.push_back(error);
        return;
    }
    if (cur.result != FileOpenResult::kOpened)
        return; // gone since the look: the next step sees it removed
    if (e->state != State::kNoFile && !cur.too_large && Fnv1a(cur.bytes) == e->hash &&
        cur.bytes.size() == e->size) {
        // The same bytes (touched, or copied back): only the look is new.
        Remember(e, cur.bytes, seen);
        step->map_changed = true;
        return;
    }
    ParsedItem parsed;
    if (cur.too_large) {
        parsed.item = "(no name)";
        parsed.reason = "it is larger than any calendar item the program reads (4 MB)";
    } else {
        parsed = ParseItem(cur.bytes);
    }
    Remember(e, cur.bytes, seen);
    step->map_changed = true;
    if (!parsed.uid.empty())
        e->uid = parsed.uid;
    if (!parsed.event) {
        // The event it stood for stays as it is, and no other file is made for it: the
        // folder's version is one the program cannot hold.
        e->state = State::kCannot;
        index->Unclaim(e->Want());
        e->pending.clear();
        index->Claim(e->key);
        report->unholdable.push_back({e->file, parsed.item, parsed.reason});
        return;
    }
    const std::string key = RecordKey(*parsed.event);
    if (e->key.empty()) {
        // An item the program could not hold before: now it is a new one.
        e->state = State::kTaken;
        e->key = key;
        if (!index->Unclaimed(key)) {
            index->Put(key, parsed.event.get());
            changes->added.push_back(std::move(parsed.event));
            ++report->added;
        }
        index->Claim(key);
        return;
    }
    // A file back for a switched-off event is the folder's again: the next write removes it
    // while the event stays off.
    e->state = State::kTaken;
    if (key == e->key)
        return; // the same event, written otherwise
    index->Unclaim(e->Want());
    if (!e->pending.empty()) {
        // Changed here (Modify) and there: the folder's version is added; the program's
        // gets an item of its own at the next write.
        e->pending.clear();
        index->Put(key, parsed.event.get());
        changes->added.push_back(std::move(parsed.event));
        ++report->conflicts;
    } else if (Event* event = index->Take(e->key)) {
        TakeStoredFields(*parsed.event, event);
        index->Put(key, event);
        changes->replaced = true;
        ++report->changed;
    } else if (!index->Unclaimed(key)) {
        // The event it stood for was changed or deleted here: the folder's version is kept.
        index->Put(key, parsed.event.get());
        changes->added.push_back(std::move(parsed.event));
        ++report->conflicts;
    }
    e->key = key;
    index->Claim(key);
}

void ApplyStep(const std::string& folder, FolderStep* step, Events* events, EventsFile* file,
               FolderReport* report) {
    FolderListing listing;
    std::string error;
    if (!ListFolder(folder, &listing, &error)) {
        report->errors.push_back(error);
        return;
    }
    // Read: another program's save of events.dat since the list was read is taken in first,
    // so that the folder is compared with the events as they are.
    if (file && file->Reload(events))
        report->events_changed = true;
    std::vector<FolderEntry>& entries = step->map.entries;
    // A folder that lost every item at once was emptied or made anew (a sync program's set-up
    // gone wrong, a disk put back), not cleared item by item on a phone: the events stay, and
    // their items are written again under their UIDs.
    const auto held = std::count_if(entries.begin(), entries.end(),
                                    [](const FolderEntry& e) { return e.HasFile(); });
    if (listing.files.empty() && held > 1) {
        for (FolderEntry& e : entries)
            if (e.HasFile())
                e.state = State::kNoFile;
        std::erase_if(entries, [](const FolderEntry& e) { return e.state == State::kCannot; });
        step->map_changed = true;
        report->errors.push_back("The calendar folder " + folder + " had lost all its " +
                                 std::to_string(held) +
                                 " items; no event is deleted, and the items are written again.");
        SaveMap(step, folder, report);
        return;
    }
    EventIndex index(*events, entries);
    EventChanges changes;
    std::unordered_map<std::string, bool> in_map;
    std::vector<bool> gone(entries.size(), false);
    const std::size_t known = entries.size();
    for (std::size_t i = 0; i < known; ++i) {
        FolderEntry& e = entries[i];
        in_map[e.file] = true;
        const auto found = listing.files.find(e.file);
        if (found == listing.files.end()) {
            if (e.state == State::kNoFile)
                continue;
            // Removed by another program: its event goes, unless it was changed here since.
            if (e.HasFile() && e.pending.empty())
                if (Event* event = index.Take(e.key)) {
                    changes.deleted.push_back(event);
                    ++report->removed;
                }
            index.Unclaim(e.Want());
            gone[i] = true;
            step->map_changed = true;
            continue;
        }
        if (e.state != State::kNoFile && SameAsSeen(e, found->second))
            continue;
        TakeChangedItem(folder, &e, found->second, step, &index, &changes, report);
    }
    // The files no item of the map names, in name order so that a step is repeatable.
    std::vector<std::string> fresh;
    for (const auto& [name, seen] : listing.files)
        if (!in_map.count(name))
            fresh.push_back(name);
    std::sort(fresh.begin(), fresh.end());
    for (const std::string& name : fresh)
        TakeNewItem(folder, name, listing.files[name], step, &index, &changes, report);
    for (std::size_t i = known; i-- > 0;)
        if (gone[i])
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));

    if (changes.Any()) {
        if (!changes.deleted.empty()) {
            std::unordered_map<const Event*, bool> drop;
            for (const Event* e : changes.deleted)
                drop[e] = true;
            events->DestroyIf([&](const Event& e) { return drop.count(&e) > 0; });
        }
        for (auto& e : changes.added)
            events->Add(std::move(e));
        report->events_changed = true;
        if (file) {
            if (file->write_refused) {
                report->errors.push_back(std::string("events.dat ") +
                                         (DataFileProblemText(file->problem)
                                              ? DataFileProblemText(file->problem)
                                              : "cannot be read") +
                                         ", so the calendar folder's changes are not saved.");
                return;
            }
            if (!file->WriteFile(events)) {
                report->errors.push_back(
                    "events.dat was not saved with the calendar folder's changes: " +
                    std::string(DataFileProblemText(file->problem)
                                    ? DataFileProblemText(file->problem)
                                : file->write_error ? std::strerror(file->write_error)
                                                    : "the save failed") +
                    ".");
                // The map is left as it was, so that the next step takes the changes again.
                return;
            }
            report->events_saved = true;
        }
    }
    SaveMap(step, folder, report);
}

// ---- program to folder

// The items a step writes, put in the folder a batch at a time: the dot files of a batch all
// written first, then flushed together, then each exchanged with its item. A batch is bounded,
// so that a step of many items does not hold a descriptor per item at once.
class ItemBatch {
public:
    ItemBatch(const std::string& folder, FolderReport* report, bool* map_changed)
        : folder_(folder), report_(report), map_changed_(map_changed) {}
    // Whatever was not flushed leaves nothing behind.
    ~ItemBatch() {
        for (Item& item : items_)
            item.write.Drop();
    }
    ItemBatch(const ItemBatch&) = delete;
    ItemBatch& operator=(const ItemBatch&) = delete;

    // e made to hold w's bytes as the record key, once the batch is flushed. e stays where it
    // is until then.
    void Add(FolderEntry* e, std::string key, ItemWrite w) {
        bool written = WriteTemp(&w);
        if (!written && (w.error == EMFILE || w.error == ENFILE) && !items_.empty()) {
            Flush(); // out of descriptors: the batch so far first
            written = WriteTemp(&w);
        }
        if (!written) {
            Failed(*e, w.error);
            return;
        }
        items_.push_back({e, std::move(key), std::move(w), false});
        if (items_.size() >= kMaxItems)
            Flush();
    }

    bool Pending() const { return !items_.empty(); }

    // The queued items flushed and put in place.
    void Flush() {
        if (items_.empty())
            return;
        std::vector<ItemWrite*> writes;
        writes.reserve(items_.size());
        for (Item& item : items_)
            writes.push_back(&item.write);
        FlushTemps(writes);
        // Every descriptor of the batch closed before the first exchange, which needs some to
        // read what came out.
        for (Item& item : items_) {
            item.flushed = item.write.fd.IsOpen();
            item.write.fd = UniqueFd();
        }
        for (Item& item : items_)
            Install(&item);
        items_.clear();
    }

    // e now holds bytes (written, or found so): the map says so.
    void Done(FolderEntry* e, const std::string& key, std::string_view bytes, FolderFile seen,
              bool link) {
        if (link || seen.inode == 0)
            seen.link = true; // a link: read at every look
        e->state = State::kWritten;
        e->key = key;
        e->pending.clear();
        Remember(e, bytes, seen);
        *map_changed_ = true;
    }

private:
    static constexpr std::size_t kMaxItems = 512;

    struct Item {
        FolderEntry* entry;
        std::string key;
        ItemWrite write;
        bool flushed = false;
    };

    void Failed(const FolderEntry& e, int why) {
        report_->errors.push_back(
            e.file + " could not be written to the calendar folder: " + std::strerror(why) + ".");
    }

    void Install(Item* item) {
        FolderEntry* e = item->entry;
        ItemWrite& w = item->write;
        if (!item->flushed) {
            Failed(*e, w.error);
            return;
        }
        FolderFile seen;
        std::string came_out;
        switch (InstallTemp(&w, &seen, &came_out)) {
        case Put::kWritten:
            break;
        case Put::kChanged:
            return;
        case Put::kFailed:
            Failed(*e, w.error);
            return;
        }
        ++report_->written;
        if (!came_out.empty()) {
            // Another program's file landed in the moment before the exchange: it is kept as an
            // item of its own, which the next step takes in.
            ItemWrite other;
            FolderFile other_seen;
            std::string ignored;
            other.bytes = std::move(came_out);
            if (!FindSaveTarget(folder_ + "/" + FileNameOf(NewUid()), &other.target) ||
                PutItem(&other, &other_seen, &ignored) != Put::kWritten)
                report_->errors.push_back("Another program's change of " + e->file +
                                          " could not be kept in the calendar folder.");
        }
        Done(e, item->key, w.bytes, seen, w.target.name != e->file);
    }

    const std::string& folder_;
    FolderReport* report_;
    bool* map_changed_;
    std::vector<Item> items_;
};

// The item's file made to hold bytes: only when it still holds what the map says (or, for a
// new item, nothing); left when another program changed it since (the next step takes that
// in first). The write itself is made with the batch's.
// new_in (an open folder) for an item of a UID just made: no file can have its name, and
// the file is made beside the others without a look (a name made since is not replaced).
void PutEntry(const std::string& folder, FolderEntry* e, const std::string& key, std::string bytes,
              FolderReport* report, ItemBatch* batch, int new_in = -1) {
    ItemWrite w;
    std::string error;
    // The batch holds two descriptors an item: run short of them, it is flushed first.
    const auto short_of_descriptors = [&] {
        return (errno == EMFILE || errno == ENFILE) && batch->Pending();
    };
    if (new_in >= 0) {
        w.target.dir = UniqueFd(::fcntl(new_in, F_DUPFD_CLOEXEC, 0));
        if (!w.target.dir.IsOpen() && short_of_descriptors()) {
            batch->Flush();
            w.target.dir = UniqueFd(::fcntl(new_in, F_DUPFD_CLOEXEC, 0));
        }
        if (!w.target.dir.IsOpen()) {
            report->errors.push_back(e->file + " could not be written to the calendar folder: " +
                                     std::strerror(errno) + ".");
            return;
        }
        w.target.name = e->file;
    } else {
        bool read = ReadItem(folder, e->file, &w.expected, &w.target, &error);
        if (!read && short_of_descriptors()) {
            batch->Flush();
            w = ItemWrite();
            read = ReadItem(folder, e->file, &w.expected, &w.target, &error);
        }
        if (!read) {
            report->errors.push_back(error);
            return;
        }
    }
    const CurrentFile& cur = w.expected;
    const bool there = cur.result == FileOpenResult::kOpened;
    if (e->HasFile()) {
        if (!there || cur.too_large || Fnv1a(cur.bytes) != e->hash || cur.bytes.size() != e->size)
            return;
    } else if (there && cur.bytes != bytes) {
        return; // a file of that name that is not ours
    }
    if (there && cur.bytes == bytes) {
        FolderFile seen;
        seen.device = cur.identity.device;
        seen.inode = cur.identity.inode;
        seen.size = cur.identity.size;
        seen.mtime_ns = cur.identity.mtime_ns;
        batch->Done(e, key, bytes, seen, w.target.name != e->file);
        return;
    }
    w.bytes = std::move(bytes);
    batch->Add(e, key, std::move(w));
}

// Removes the item's file while it still holds what the map says. False when another
// program changed it since.
bool RemoveEntryFile(const std::string& folder, int dir, const FolderEntry& e,
                     FolderReport* report) {
    CurrentFile cur;
    SaveTarget target;
    std::string error;
    if (!ReadItem(folder, e.file, &cur, &target, &error)) {
        report->errors.push_back(error);
        return false;
    }
    if (cur.result != FileOpenResult::kOpened)
        return true;
    if (cur.too_large || Fnv1a(cur.bytes) != e.hash || cur.bytes.size() != e.size)
        return false;
    // The name in the folder goes (a link, not what it points to).
    if (::unlinkat(dir, e.file.c_str(), 0) != 0 && errno != ENOENT) {
        report->errors.push_back(e.file + " could not be removed from the calendar folder: " +
                                 std::strerror(errno) + ".");
        return false;
    }
    ++report->files_removed;
    return true;
}

void WriteStep(const std::string& folder, FolderStep* step, const Events& events,
               FolderReport* report) {
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen()) {
        report->errors.push_back("The calendar folder " + folder +
                                 " cannot be opened: " + std::strerror(errno) + ".");
        return;
    }
    std::vector<FolderEntry>& entries = step->map.entries;
    const std::vector<std::string> keys = KeysOf(events);
    // The items by the key they stand for, the first of the map first.
    std::unordered_map<std::string, std::vector<std::size_t>> by_key;
    for (std::size_t i = entries.size(); i-- > 0;)
        if (!entries[i].Want().empty())
            by_key[entries[i].Want()].push_back(i);
    std::vector<bool> matched(entries.size(), false);
    const int before_written = report->written, before_removed = report->files_removed;
    // New items, where the batch can point at them until it is flushed.
    std::deque<FolderEntry> made;
    ItemBatch batch(folder, report, &step->map_changed);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Event& event = *events[static_cast<int>(i)];
        const std::string& key = keys[i];
        std::size_t at = entries.size();
        if (const auto found = by_key.find(key); found != by_key.end() && !found->second.empty()) {
            at = found->second.back();
            found->second.pop_back();
        }
        if (at == entries.size()) {
            if (event.disable)
                continue;
            FolderEntry& e = made.emplace_back();
            e.uid = NewUid();
            e.file = FileNameOf(e.uid);
            e.state = State::kNoFile;
            std::string bytes = ItemText(event, e.uid);
            if (!bytes.empty())
                PutEntry(folder, &e, key, std::move(bytes), report, &batch, dir.Get());
            continue;
        }
        matched[at] = true;
        FolderEntry& e = entries[at];
        if (e.state == State::kCannot)
            continue;
        if (event.disable) {
            if (e.HasFile() && RemoveEntryFile(folder, dir.Get(), e, report)) {
                e.state = State::kNoFile;
                step->map_changed = true;
            }
            if (!e.HasFile() && !e.pending.empty()) {
                e.key = e.pending;
                e.pending.clear();
                step->map_changed = true;
            }
            continue;
        }
        if (e.HasFile() && e.pending.empty() && e.key == key)
            continue;
        std::string bytes = ItemText(event, e.uid);
        if (!bytes.empty())
            PutEntry(folder, &e, key, std::move(bytes), report, &batch);
    }
    // Before any item of the map moves.
    batch.Flush();
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (matched[i])
            continue;
        FolderEntry& e = entries[i];
        if (e.state == State::kCannot) {
            // Its event is gone; the item stays as it is.
            if (!e.key.empty()) {
                e.key.clear();
                step->map_changed = true;
            }
            continue;
        }
        if (e.HasFile() && !RemoveEntryFile(folder, dir.Get(), e, report))
            continue; // changed by another program: the next step takes it in
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        step->map_changed = true;
    }
    for (FolderEntry& e : made)
        if (e.HasFile())
            entries.push_back(std::move(e)); // (the batch marked the map changed)
    // The renames and removals durable before the map says they were made.
    if (report->written != before_written || report->files_removed != before_removed)
        ::fsync(dir.Get());
    SaveMap(step, folder, report);
}

} // namespace

FolderReport CalendarFolder::ApplyFolder(Events* events, EventsFile* file) {
    FolderReport report;
    FolderStep step;
    if (!BeginStep(*this, data_dir_, *pending_, cache_.get(), &step, &report))
        return report;
    ApplyStep(folder_, &step, events, file, &report);
    KeepRenames(step, pending_.get());
    KeepMap(&step, cache_.get());
    return report;
}

FolderReport CalendarFolder::WriteFolder(const Events& events) {
    FolderReport report;
    FolderStep step;
    if (!BeginStep(*this, data_dir_, *pending_, cache_.get(), &step, &report))
        return report;
    WriteStep(folder_, &step, events, &report);
    KeepRenames(step, pending_.get());
    KeepMap(&step, cache_.get());
    return report;
}

namespace {

void AddReport(FolderReport* to, FolderReport&& from) {
    to->added += from.added;
    to->changed += from.changed;
    to->removed += from.removed;
    to->conflicts += from.conflicts;
    to->written += from.written;
    to->files_removed += from.files_removed;
    for (auto& note : from.unholdable)
        to->unholdable.push_back(std::move(note));
    to->events_changed = to->events_changed || from.events_changed;
    to->events_saved = to->events_saved || from.events_saved;
    for (auto& error : from.errors)
        to->errors.push_back(std::move(error));
}

} // namespace

FolderReport CalendarFolder::Sync(Events* events, EventsFile* file) {
    FolderReport report;
    FolderStep step;
    if (!BeginStep(*this, data_dir_, *pending_, cache_.get(), &step, &report))
        return report;
    ApplyStep(folder_, &step, events, file, &report);
    // Only while events.dat holds what the folder gave: else the next step takes it again.
    if (!report.events_changed || report.events_saved || !file) {
        FolderReport written;
        WriteStep(folder_, &step, *events, &written);
        AddReport(&report, std::move(written));
    }
    KeepRenames(step, pending_.get());
    KeepMap(&step, cache_.get());
    return report;
}

FolderReport CalendarFolder::Start(Events* events, EventsFile* file) {
    return Sync(events, file);
}

void CalendarFolder::Modified(const Event& before, const Event& after) {
    std::string from = RecordKey(before), to = RecordKey(after);
    if (from != to)
        pending_->renames.emplace_back(std::move(from), std::move(to));
}

void CalendarFolder::Imported(const ImportResult& result) {
    for (const ImportUpdate& update : result.updated)
        if (update.event) {
            std::string from = RecordKey(update.record), to = RecordKey(*update.event);
            if (from != to)
                pending_->renames.emplace_back(std::move(from), std::move(to));
        }
}

std::vector<KnownUid> CalendarFolder::KnownUids() const {
    return KnownFolderUids(folder_, data_dir_);
}

std::vector<KnownUid> KnownFolderUids(const std::string& folder, const std::string& data_dir) {
    std::vector<KnownUid> known;
    const CalendarFolder calendar(folder, data_dir);
    FolderStep step;
    FolderReport report;
    const CalendarFolder::Map none;
    if (!BeginStep(calendar, data_dir, none, nullptr, &step, &report))
        return known;
    for (const FolderEntry& e : step.map.entries)
        if (!e.key.empty() && e.state != State::kCannot)
            known.push_back({e.uid, e.key});
    return known;
}

// ---- the summary

namespace {

std::string Counted(int n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

void AppendPart(std::string* line, int n, const char* one, const char* many) {
    if (n == 0)
        return;
    if (!line->empty())
        *line += ", ";
    *line += Counted(n, one, many);
}

} // namespace

std::string FolderSummary(const FolderReport& report) {
    std::vector<std::string> lines;
    std::string from;
    AppendPart(&from, report.added, "event added", "events added");
    AppendPart(&from, report.changed, "event changed", "events changed");
    AppendPart(&from, report.removed, "event deleted", "events deleted");
    AppendPart(&from, report.conflicts, "event changed on both sides (both versions kept)",
               "events changed on both sides (both versions kept)");
    if (!from.empty())
        lines.push_back("From the calendar folder: " + from + ".");
    std::string to;
    AppendPart(&to, report.written, "item written", "items written");
    AppendPart(&to, report.files_removed, "item removed", "items removed");
    if (!to.empty())
        lines.push_back("To the calendar folder: " + to + ".");
    if (!report.unholdable.empty()) {
        lines.push_back(report.unholdable.size() == 1
                            ? "Left in the calendar folder, as the program cannot hold it:"
                            : "Left in the calendar folder, as the program cannot hold them:");
        for (const FolderItemNote& note : report.unholdable)
            lines.push_back("\"" + note.item + "\" (" + note.file + "): " + note.reason + ".");
    }
    for (const std::string& error : report.errors)
        lines.push_back(error);
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty())
            out += '\n';
        out += line;
    }
    return out;
}
