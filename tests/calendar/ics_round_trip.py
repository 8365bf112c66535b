#!/usr/bin/python3
"""Reads quillane-list --ics output with the Python icalendar package, as another calendar
program would, and checks that its dates are the reminder list's for the next nine years.

Usage: ics_round_trip.py QUILLANE_LIST HOLIDAYS_DAT

The events come in through quillane-list --import --write from a calendar written here, so the
whole way (import, events.dat, export) is the program's own. Runs with Debian's python3, which
has python3-icalendar and python3-dateutil.
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import icalendar
from dateutil import rrule

SAMPLE = """BEGIN:VCALENDAR\r
VERSION:2.0\r
PRODID:-//Round trip//EN\r
BEGIN:VEVENT\r
UID:1\r
DTSTART;VALUE=DATE:19800315\r
RRULE:FREQ=YEARLY\r
SUMMARY:Jane\r
CATEGORIES:Birthday\r
END:VEVENT\r
BEGIN:VEVENT\r
UID:2\r
DTSTART;VALUE=DATE:20000229\r
RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1\r
SUMMARY:Leap Baby\r
END:VEVENT\r
BEGIN:VEVENT\r
UID:3\r
DTSTART;VALUE=DATE:20270131\r
RRULE:FREQ=MONTHLY;BYMONTHDAY=31\r
SUMMARY:Rent\r
CATEGORIES:Bill\r
END:VEVENT\r
BEGIN:VEVENT\r
UID:4\r
DTSTART;VALUE=DATE:20270130\r
RRULE:FREQ=MONTHLY\r
SUMMARY:Phone\r
CATEGORIES:Bill\r
END:VEVENT\r
BEGIN:VEVENT\r
UID:5\r
DTSTART;VALUE=DATE:20280601\r
SUMMARY:Z\u00fcrich trip\r
END:VEVENT\r
END:VCALENDAR\r
"""
SAMPLE_CARDS = """BEGIN:VCARD\r
VERSION:4.0\r
FN:No Year\r
BDAY:--1231\r
END:VCARD\r
"""

START = datetime.date(2026, 12, 26)
YEARS = 10


def run(args, cwd):
    done = subprocess.run(args, cwd=cwd, capture_output=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{args} failed ({done.returncode}): {done.stderr.decode()}")
    return done.stdout.decode("utf-8")


def dates_of(component, first, last):
    """Every date of a VEVENT from first to last, by its DTSTART, RRULE and RDATEs."""
    start = component.decoded("DTSTART")
    if isinstance(start, datetime.datetime):
        start = start.date()
    out = set()
    if "RRULE" in component:
        text = component["RRULE"].to_ical().decode()
        rule = rrule.rrulestr(text, dtstart=datetime.datetime.combine(start, datetime.time()))
        for moment in rule.between(datetime.datetime.combine(first, datetime.time()),
                                   datetime.datetime.combine(last, datetime.time()), inc=True):
            out.add(moment.date())
    elif first <= start <= last:
        out.add(start)
    rdates = component.get("RDATE", [])
    if not isinstance(rdates, list):
        rdates = [rdates]
    for rdate in rdates:
        for value in rdate.dts:
            day = value.dt.date() if isinstance(value.dt, datetime.datetime) else value.dt
            if first <= day <= last:
                out.add(day)
    return out


def list_items(quillane_list, data, day):
    """The reminder list's items of a day (Show All): name and date."""
    text = run([quillane_list, "--all", "--date", day.isoformat()], data)
    items = []
    for line in text.splitlines():
        fields = line.split("\t")
        if "-- Current Date --" in line:
            continue
        left = fields[-1].strip()
        days = 0 if left == "Today!!" else int(left)
        items.append((fields[2].strip(), day + datetime.timedelta(days=days)))
    return items


def main():
    quillane_list, holidays = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="quillane-ics-")
    try:
        data = os.path.join(work, "data")
        os.mkdir(data)
        shutil.copy(holidays, os.path.join(data, "holidays.dat"))
        with open(os.path.join(work, "sample.ics"), "w", encoding="utf-8", newline="") as f:
            f.write(SAMPLE)
        with open(os.path.join(work, "sample.vcf"), "w", encoding="utf-8", newline="") as f:
            f.write(SAMPLE_CARDS)
        for sample in ("sample.ics", "sample.vcf"):
            run([quillane_list, "--import", os.path.join(work, sample), "--write"], data)

        exported = run([quillane_list, "--ics", "--date", START.isoformat(), "--years",
                        str(YEARS)], data)
        calendar = icalendar.Calendar.from_ical(exported)
        horizon = datetime.date(START.year + YEARS - 1, 12, 31)
        by_name = {}
        for component in calendar.walk("VEVENT"):
            dates = dates_of(component, START, horizon + datetime.timedelta(days=400))
            # The list shows a name in a column of 25 characters at most.
            by_name.setdefault(str(component["SUMMARY"])[:25], []).append(sorted(dates))
        for name in ("Jane", "Leap Baby", "Rent", "Phone", "Z\u00fcrich trip", "No Year"):
            if name not in by_name:
                sys.exit(f"{name} is not in the exported calendar")

        compared = 0
        day = START
        while day <= horizon - datetime.timedelta(days=366):
            for name, expected in list_items(quillane_list, data, day):
                if expected < day:
                    continue  # a one-time event long past stays listed as it was
                if name not in by_name:
                    sys.exit(f"{day}: {name} of the list is not in the exported calendar")
                nexts = [next((d for d in dates if d >= day), None) for dates in by_name[name]]
                if expected not in nexts:
                    sys.exit(f"{day}: {name} is due {expected} in the list, "
                             f"{nexts} in the calendar")
                compared += 1
            day += datetime.timedelta(days=17)
        if compared < 1000:
            sys.exit(f"only {compared} dates compared")
        # Spot checks, written out: 29 February in a common year, the 31st past April.
        assert datetime.date(2027, 2, 28) in by_name["Leap Baby"][0]
        assert datetime.date(2027, 4, 30) not in by_name["Rent"][0]
        assert datetime.date(2027, 5, 31) in by_name["Rent"][0]
        print(f"{compared} dates of the list agree with the exported calendar")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
