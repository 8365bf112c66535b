#!/usr/bin/env python3
"""Writes the seed inputs of events_file_fuzzer into fuzz/corpus/events_file/.

Each input is an events.dat: 112-byte little-endian records. Run once; the files are kept
in the repository, so run it again only to change the seeds.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "events_file")


def record(month, day, year, days, name, type_, disable=0, monthly=0, yearly=0,
           year_blank=0, once=0, reserved=b"", version=1):
    def text(value, width):
        raw = value.encode("cp1252") if isinstance(value, str) else value
        return raw[:width].ljust(width, b"\0")

    body = struct.pack("<HHHh", month, day, year, days)
    body += text(name, 21) + text(type_, 15)
    body += struct.pack("<HHHHH", disable, monthly, yearly, year_blank, once)
    body += reserved[:56].ljust(56, b"\0")
    body += struct.pack("<h", version)
    assert len(body) == 112
    return body


SEEDS = {
    "empty": b"",
    "yearly_birthday": record(7, 4, 1961, 14, "Ann Example", "Birthday", yearly=1),
    "yearly_no_year": record(2, 29, 0, 30, "Leap Day Party", "Aniversary", yearly=1,
                             year_blank=1),
    "monthly_bill": record(0, 31, 0, 5, "Rent", "Bill", monthly=1),
    "one_time": record(3, 16, 1995, 3, "Dentist", "Meeting", once=1),
    "no_terminators": record(12, 25, 2000, 7, b"N" * 21, b"T" * 15, yearly=1,
                             reserved=b"\xff" * 56, version=-1),
    "bad_date": record(13, 40, 65535, -32768, "Month 13 day 40", "Wedding", yearly=1,
                       monthly=1, once=2),
    # Two whole records and the start of a third, which must be ignored.
    "trailing_bytes": (record(1, 1, 1900, 0, "New Year", "Meeting", once=1)
                       + record(12, 31, 99, 1, "\xe9v\xe9nement", "Birthday", disable=1,
                                yearly=1)
                       + b"\x01\x00\x02\x00\x03\x00"),
    # A list of several hundred events of every kind, so that fuzzing starts from inputs of
    # a real list's length rather than growing them from single records.
    "many_records": b"".join(
        record(1 + i % 12, 1 + (i * 7) % 31, 1900 + (i * 13) % 130, (i * 5) % 40 - 3,
               "Event %d" % i, ("Birthday", "Bill", "Meeting", "Wedding")[i % 4],
               disable=int(i % 17 == 0), monthly=int(i % 3 == 1), yearly=int(i % 3 == 0),
               year_blank=int(i % 5 == 0), once=int(i % 3 == 2))
        for i in range(400)),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    assert len(SEEDS["trailing_bytes"]) == 230


if __name__ == "__main__":
    main()
