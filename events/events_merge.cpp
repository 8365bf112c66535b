/*
 * Treats each input as a multiset of fixed-size records and works on counts, not positions. Inputs
 * are sliced into views, the views are counted in a hash map, and the counts then act as a budget
 * that is spent while walking the records in order. The views point into the caller's bytes, which
 * must stay alive and unchanged until the function returns; the results are fresh strings. The
 * file name test stands apart and looks at the name alone.
 */
#include "events/events_merge.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

namespace {

// The size of a record of events.dat.
constexpr std::size_t kRecord = 112;

std::vector<std::string_view> Records(std::string_view bytes) {
    std::vector<std::string_view> records;
    records.reserve(bytes.size() / kRecord);
    // 230 bytes give two records, and the last 6 bytes are dropped.
    for (std::size_t at = 0; at + kRecord <= bytes.size(); at += kRecord)
        records.push_back(bytes.substr(at, kRecord));
    return records;
}

using Counts = std::unordered_map<std::string_view, long>;

Counts Count(const std::vector<std::string_view>& records) {
    Counts counts;
    counts.reserve(records.size());
    for (std::string_view r : records)
        ++counts[r];
    return counts;
}

long CountOf(const Counts& counts, std::string_view record) {
    const auto found = counts.find(record);
    return found == counts.end() ? 0 : found->second;
}

// The count of a record in the result from its changes on each side.
long Merged(long base, long mine, long theirs) {
    const long dm = mine - base;
    const long dt = theirs - base;
    // Both sides moved the same way, so the larger move covers the smaller: base 1, mine 3, theirs
    // 2 gives 3, not 4.
    if ((dm > 0 && dt > 0) || (dm < 0 && dt < 0))
        return base + (dm > 0 ? std::max(dm, dt) : std::min(dm, dt));
    // Otherwise the moves add up: base 2, mine 0, theirs 3 gives 1.
    return std::max(0L, base + dm + dt);
}

} // namespace

std::string MergeEventRecords(std::string_view base, std::string_view mine,
                              std::string_view theirs) {
    const std::vector<std::string_view> base_records = Records(base);
    const std::vector<std::string_view> mine_records = Records(mine);
    const std::vector<std::string_view> theirs_records = Records(theirs);
    const Counts b = Count(base_records);
    const Counts m = Count(mine_records);
    const Counts t = Count(theirs_records);
    // What each record may still put into the result.
    Counts left;
    // A record found only in the base was deleted on both sides and needs no entry. One found on
    // both sides gets the same number either way, so keeping the first is enough.
    for (const Counts* side : {&m, &t})
        for (const auto& entry : *side)
            left.try_emplace(entry.first, Merged(CountOf(b, entry.first), CountOf(m, entry.first),
                                                 CountOf(t, entry.first)));
    std::string result;
    result.reserve(std::max(mine_records.size(), theirs_records.size()) * kRecord);
    // The result never holds more copies of a record than the side with more of them, so
    // theirs' copies and then mine's cover it.
    for (const std::vector<std::string_view>* side : {&theirs_records, &mine_records})
        for (std::string_view r : *side)
            if (long& n = left[r]; n > 0) {
                result.append(r);
                --n;
            }
    return result;
}

std::string CommonEventRecords(std::string_view a, std::string_view b) {
    // Each match uses up one copy: three in a and two in b give two.
    Counts in_b = Count(Records(b));
    std::string common;
    for (std::string_view r : Records(a))
        if (const auto found = in_b.find(r); found != in_b.end() && found->second > 0) {
            common.append(r);
            --found->second;
        }
    return common;
}

bool HoldsEventRecords(std::string_view whole, std::string_view part) {
    Counts in_whole = Count(Records(whole));
    for (std::string_view r : Records(part)) {
        const auto found = in_whole.find(r);
        if (found == in_whole.end() || found->second == 0)
            return false;
        --found->second;
    }
    return true;
}

bool IsEventsConflictCopy(std::string_view name) {
    if (!name.ends_with(".dat") || name == "events.dat")
        return false;
    if (name.starts_with("events.sync-conflict-"))
        return true;
    if (!name.starts_with("events (") || !name.ends_with(").dat"))
        return false;
    // 8 and 5 are the lengths of the prefix and suffix tested above. These cannot overlap, so the
    // name has at least 13 characters and the subtraction cannot wrap.
    const std::string_view inside = name.substr(8, name.size() - 8 - 5);
    return inside.find("conflicted copy") != std::string_view::npos ||
           inside.starts_with("SFConflict ");
}
