#pragma once

// Merging versions of events.dat by record, for a save or a reload that finds the file
// changed by another program since it was read.
//
// A record is its whole 112 bytes: two records are the same event only when every byte is
// equal, and equal records count as a multiset (two equal lines are two events). So a record
// changed on one side is, by identity, that record deleted and another added there; changed on
// both sides, the old one goes on both and both new ones stay, and neither change is lost.
// Per record, each side's count is compared with the base's: a side that added copies adds
// them, a side that deleted copies deletes them, and the same change made on both sides (both
// added, or both deleted, the same record) is made once. A short piece after the last whole
// record of any input is ignored.

#include <string>
#include <string_view>

// The three-way merge: base as last read, mine the program's list, theirs the file as it is
// now. The result keeps theirs' order for the records it keeps and appends mine's additions
// in mine's order.
std::string MergeEventRecords(std::string_view base, std::string_view mine,
                              std::string_view theirs);

// The records that a and b both hold, counted as a multiset, in a's order: the common base
// of two versions where no earlier one is known (a conflict copy beside events.dat). A merge
// on it deletes nothing, since a deletion on one side cannot be told from an addition on the
// other.
std::string CommonEventRecords(std::string_view a, std::string_view b);

// Whether every record of part (with its count) is in whole: a conflict copy already merged.
bool HoldsEventRecords(std::string_view whole, std::string_view part);

// Whether name (a file name, no directory) is a copy of events.dat that a sync program made
// on a conflict: Syncthing's "events.sync-conflict-<date>-<time>-<device>.dat", Nextcloud's
// and ownCloud's "events (conflicted copy <date> <time>).dat", Dropbox's "events (<who>'s
// conflicted copy <date>).dat" and Seafile's "events (SFConflict <who> <date>).dat".
bool IsEventsConflictCopy(std::string_view name);
