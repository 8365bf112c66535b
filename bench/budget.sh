#!/usr/bin/env bash
# Usage: bench/budget.sh [BUILD_DIR]
#
# The speed budget, every figure beside its limit and whether it is met, in one run:
# - at 1,000, 10,000 and 100,000 yearly birthdays (and the installed holiday table): the
#   reminder list's refill under Show All (every event a line), opening the event setup, and
#   each of Add, Modify and Delete there, without the fsyncs of their save, which are reported
#   apart (bench/setup_dialog_bench); within 16 ms at 10,000 and 100 ms at 100,000, and growing
#   no faster than n log n;
# - start-up to the window shown (bench/time_to_shown), beside bare Qt showing a line of text
#   (bench/bare_qt --text): within 1.5 times it at 1,000 events and at 10,000, and
#   within 200 ms at 100,000;
# - quillane-list on 100,000 birthdays against remind on the same birthdays: at most a third
#   of its time; against gcal (`gcal -f FILE -cl14+`) on the same birthdays: at most 0.8 times
#   its time, in under 8 MiB of resident memory; and on 1,000,000 birthdays within 12 times
#   its time at 100,000 (linear), its memory above an empty directory's growing only with the
#   lines it lists (reported);
# - quillane-list --ics on 100,000 birthdays: the time, and at most 64 MiB of resident
#   memory; and the import of that file (quillane-list --import, into a directory of holidays
#   alone): its time and most resident memory, reported;
# - the most resident memory of the program started on 10,000 events: at most 10 MiB above
#   bare Qt showing a line of text;
# - at 100,000 events, from another program's replacement of events.dat to the reminder list
#   refilled, the directory watch's settling time apart (bench/data_dir_bench --budget: from
#   the watch's report to the list refilled; the settling is reported beside it): within
#   150 ms.
#
# BUILD_DIR (default build-bench in this tree) is configured as a Release build with the
# benchmarks and the targets are built. The timed runs are pinned to one core, QUILLANE_CPU
# (default 0), and repeated QUILLANE_ROUNDS times (default 5; the start-ups 4 times as often).
# Each figure is the median, and ± says half the distance between the quartiles, as a share of
# the median: how noisy it was. Headless (offscreen); the lock and socket of the program go
# to a runtime directory in memory, as on a desktop. Everything runs with configuration,
# state, data and cache directories and a home of its own, fresh, never the user's.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
cpu=${QUILLANE_CPU:-0}
rounds=${QUILLANE_ROUNDS:-5}
date=2025-04-13

work=$(mktemp -d)
runtime=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$runtime"' EXIT
# shellcheck source=bench/own_dirs.sh
source "$root/bench/own_dirs.sh"
bench_own_dirs "$work/home"

"$root/scripts/install-deps.sh" bench
generator=()
if [[ ! -f $build/CMakeCache.txt ]] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DQUILLANE_BENCH=ON -DQUILLANE_TESTS=OFF -DQUILLANE_FUZZ=OFF -DQUILLANE_SANITIZE=OFF \
    >/dev/null
cmake --build "$build" --target program make_birthdays bare_qt \
    time_to_shown setup_dialog_bench data_dir_bench >/dev/null

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime
pin=(taskset -c "$cpu")
counts=(1000 10000 100000)
for n in "${counts[@]}"; do
    mkdir "$work/$n"
    "$build/bench/make_birthdays" "$n" "$work/$n"
    cp "$build/holidays.dat" "$work/$n/"
done
# The terminal list also at the largest file it reads, and in a directory of holidays alone.
mkdir "$work/1000000" "$work/none"
"$build/bench/make_birthdays" 1000000 "$work/1000000"
cp "$build/holidays.dat" "$work/1000000/"
cp "$build/holidays.dat" "$work/none/"

echo "event setup and refill ($rounds rounds)..." >&2
"${pin[@]}" "$build/bench/setup_dialog_bench" \
    --benchmark_filter='^BM_(OpenSetupDialog|SetupAdd|SetupModify|SetupDelete)/|^BM_RefillAfterSetup/[0-9]+/1$' \
    --benchmark_repetitions="$rounds" --benchmark_format=json \
    --benchmark_out="$work/setup.json" >/dev/null

echo "reload after a replacement of events.dat ($((rounds * 2)) rounds)..." >&2
# The offscreen platform's note that it passes no size hints on is all it says.
"${pin[@]}" "$build/bench/data_dir_bench" --budget 100000 $((rounds * 2)) >"$work/reload.json" \
    2> >(grep -v 'does not support propagateSizeHints' >&2)

echo "start-up ($((rounds * 4)) rounds)..." >&2
for n in "${counts[@]}"; do
    (cd "$work/$n" && "${pin[@]}" "$build/bench/time_to_shown" $((rounds * 4)) \
        -- "$build/quillane" -- "$build/bench/bare_qt" --text) >"$work/start-$n.txt"
done

echo "resident memory..." >&2
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
for _ in $(seq 1 "$rounds"); do
    (cd "$work/10000" && QUILLANE_QUIT_WHEN_SHOWN=1 rss "$build/quillane") >>"$work/rss-quillane.txt"
    QUILLANE_QUIT_WHEN_SHOWN=1 rss "$build/bench/bare_qt" --text >>"$work/rss-bare.txt"
done

echo "quillane-list, remind and gcal..." >&2
cd "$work/100000"
gcal_date=%${date//-/}
# The outputs are looked at once, so that a failing command is not timed.
"$build/quillane-list" --date "$date" | wc -l >"$work/list-lines.txt"
remind -q birthdays.rem "$date" | grep -c birthday >"$work/remind-lines.txt"
gcal -f ./birthdays.gcal "$gcal_date" -cl14+ | grep -c birthday >"$work/gcal-lines.txt"
"${pin[@]}" hyperfine -N --warmup 3 --runs $((rounds * 4)) --export-json "$work/list.json" \
    --style none -n quillane-list "$build/quillane-list --date $date" \
    -n remind "remind -q birthdays.rem $date" \
    -n gcal "gcal -f ./birthdays.gcal $gcal_date -cl14+" >/dev/null
"$build/quillane-list" --date "$date" --dir "$work/1000000" >/dev/null
"${pin[@]}" hyperfine -N --warmup 1 --runs "$rounds" --export-json "$work/list-1m.json" \
    --style none -n quillane-list "$build/quillane-list --date $date --dir $work/1000000" \
    >/dev/null
for _ in $(seq 1 "$rounds"); do
    rss "${pin[@]}" "$build/quillane-list" --date "$date" >>"$work/rss-list.txt"
    rss "${pin[@]}" gcal -f ./birthdays.gcal "$gcal_date" -cl14+ >>"$work/rss-gcal.txt"
    rss "${pin[@]}" "$build/quillane-list" --date "$date" --dir "$work/1000000" \
        >>"$work/rss-list-1m.txt"
    rss "${pin[@]}" "$build/quillane-list" --date "$date" --dir "$work/none" \
        >>"$work/rss-list-none.txt"
done

echo "quillane-list --ics and the import of its file..." >&2
# The export is checked once for what it holds, so that a failing command is not timed.
"$build/quillane-list" --ics --date "$date" >"$work/export.ics"
grep -c '^BEGIN:VEVENT' "$work/export.ics" >"$work/export-items.txt"
"$build/quillane-list" --import "$work/export.ics" --dir "$work/none" >"$work/import.txt"
head -1 "$work/import.txt" >"$work/import-summary.txt"
"${pin[@]}" hyperfine -N --warmup 1 --runs "$rounds" --export-json "$work/ics.json" \
    --style none -n ics "$build/quillane-list --ics --date $date" \
    -n import "$build/quillane-list --import $work/export.ics --dir $work/none" >/dev/null
for _ in $(seq 1 "$rounds"); do
    rss "${pin[@]}" "$build/quillane-list" --ics --date "$date" >>"$work/rss-ics.txt"
    rss "${pin[@]}" "$build/quillane-list" --import "$work/export.ics" --dir "$work/none" \
        >>"$work/rss-import.txt"
done

python3 - "$work" "$rounds" "$cpu" "$build" <<'PY'
import json, math, os, re, sys

work, rounds, cpu, build = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
counts = [1000, 10000, 100000]

def quartiles(values):
    v = sorted(values)
    at = lambda q: v[int(q * (len(v) - 1))]
    return at(0.25), at(0.5), at(0.75)

def figure(values):
    """The median and its noise: half the distance between the quartiles, in % of it."""
    low, median, high = quartiles(values)
    return median, 100 * (high - low) / 2 / median if median else 0

def cell(value, noise, unit=" ms", digits=2):
    return f"{value:.{digits}f}{unit} ±{noise:.0f}%"

# The event setup and the refill: each repetition's time per command, and its fsyncs.
runs = {}
for b in json.load(open(f"{work}/setup.json"))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    m = re.match(r"BM_(\w+)/(\d+)", b["name"])
    if b.get("error_occurred"):
        sys.exit(f"{b['name']}: {b.get('error_message')}")
    runs.setdefault((m.group(1), int(m.group(2))), []).append(b)

rows = []  # (figure, cells by count, limit, met)
def budget_row(name, label, fsync=False):
    cells, medians = {}, {}
    for n in counts:
        bs = runs[(name, n)]
        key = "fsync_ms" if fsync else "real_time"
        medians[n], noise = figure([b[key] for b in bs])
        cells[n] = cell(medians[n], noise)
    if fsync:
        rows.append((label, cells, "(reported apart)", ""))
        return
    growth = f"x{medians[10000] / medians[1000]:.1f}, x{medians[100000] / medians[10000]:.1f}"
    met = ("yes" if medians[10000] <= 16 else "NO") + " / " + \
          ("yes" if medians[100000] <= 100 else "NO")
    rows.append((label, cells, "16 / 100 ms", met, growth))

budget_row("RefillAfterSetup", "reminder list refill (Show All)")
budget_row("OpenSetupDialog", "open the event setup")
budget_row("SetupAdd", "Add, without the fsyncs")
budget_row("SetupModify", "Modify, without the fsyncs")
budget_row("SetupDelete", "Delete, without the fsyncs")
budget_row("SetupAdd", "  the fsyncs of an Add's save", fsync=True)

# Another program's replacement of events.dat at 100,000 events: from the watch's report to
# the list refilled, and the watch's settling (from the file in place to its report) apart.
reload = json.load(open(f"{work}/reload.json"))
rl, rn = figure(reload["report_to_refill_ms"])
rows.append(("events.dat replaced, to the list", {100000: cell(rl, rn)}, "150 ms at 100,000",
             "yes" if rl <= 150 else "NO"))
sl, sn = figure(reload["to_report_ms"])
rows.append((f"  the watch's settling ({reload['settle_ms']} ms)", {100000: cell(sl, sn)},
             "(reported apart)", ""))

# Start-up: time_to_shown's medians and quartiles, to the window shown, and the median of
# the program's time over bare Qt's in the same round.
start, per_round = {}, {}
for n in counts:
    for line in open(f"{work}/start-{n}.txt"):
        m = re.match(r"(.*?)\s+shown\s+([\d.]+) ms \(([\d.]+)-([\d.]+)\)", line)
        if m:
            name, median, low, high = m.group(1), *map(float, m.groups()[1:])
            start[(name.strip(), n)] = (median, 100 * (high - low) / 2 / median)
        m = re.match(r"quillane\s+per round ([\d.]+)x", line)
        if m:
            per_round[n] = float(m.group(1))
cells = {n: cell(*start[("quillane", n)]) for n in counts}
q100 = start[("quillane", 100000)][0]
rows.append(("start-up to the window shown", cells, "200 ms at 100,000",
             "yes" if q100 <= 200 else "NO"))
cells = {n: cell(*start[("bare_qt --text", n)]) for n in counts}
rows.append(("  bare Qt with a line of text", cells, "", ""))
ratio = per_round
rows.append(("  start-up / bare Qt, per round", {n: f"{ratio[n]:.2f}x" for n in counts},
             "1.5x / 1.5x", ("yes" if ratio[1000] <= 1.5 else "NO") + " / " +
             ("yes" if ratio[10000] <= 1.5 else "NO")))

# quillane-list against remind, at 100,000 birthdays.
times = {r["command"]: r["times"] for r in json.load(open(f"{work}/list.json"))["results"]}
ql, qn = figure([t * 1e3 for t in times["quillane-list"]])
rm, rn = figure([t * 1e3 for t in times["remind"]])
rows.append(("quillane-list", {100000: cell(ql, qn)}, "", ""))
rows.append(("  remind, same birthdays", {100000: cell(rm, rn)}, "", ""))
rows.append(("  quillane-list / remind", {100000: f"{ql / rm:.2f}x"}, "0.33x",
             "yes" if ql / rm <= 1 / 3 else "NO"))
gc, gn = figure([t * 1e3 for t in times["gcal"]])
rows.append(("  gcal -cl14+, same birthdays", {100000: cell(gc, gn)}, "", ""))
rows.append(("  quillane-list / gcal", {100000: f"{ql / gc:.2f}x"}, "0.8x",
             "yes" if ql / gc <= 0.8 else "NO"))
times_1m = json.load(open(f"{work}/list-1m.json"))["results"][0]["times"]
q1m, q1n = figure([t * 1e3 for t in times_1m])
rows.append(("  quillane-list at 1,000,000", {100000: f"{cell(q1m, q1n)} x{q1m / ql:.1f}"},
             "x12 (linear)", "yes" if q1m / ql <= 12 else "NO"))
rss_of = lambda f: quartiles([int(x) for x in open(f"{work}/{f}")])[1]
lr, gr = rss_of("rss-list.txt"), rss_of("rss-gcal.txt")
l1m, lnone = rss_of("rss-list-1m.txt"), rss_of("rss-list-none.txt")
rows.append(("  most resident, quillane-list", {100000: f"{lr / 1024:.1f} MiB"}, "8 MiB",
             "yes" if lr < 8 * 1024 else "NO"))
rows.append(("  most resident, gcal", {100000: f"{gr / 1024:.1f} MiB"}, "", ""))
rows.append(("  resident at 1,000,000 / none", {100000: f"{l1m / 1024:.1f} / {lnone / 1024:.1f} MiB"},
             "(reported)", ""))

# The export of 100,000 birthdays and the import of its file.
ics = {r["command"]: r["times"] for r in json.load(open(f"{work}/ics.json"))["results"]}
ie, ien = figure([t * 1e3 for t in ics["ics"]])
ii, iin = figure([t * 1e3 for t in ics["import"]])
ir, imr = rss_of("rss-ics.txt"), rss_of("rss-import.txt")
rows.append(("quillane-list --ics", {100000: cell(ie, ien)}, "", ""))
rows.append(("  most resident, --ics", {100000: f"{ir / 1024:.1f} MiB"}, "64 MiB",
             "yes" if ir < 64 * 1024 else "NO"))
rows.append(("  import of that file", {100000: cell(ii, iin)}, "(reported)", ""))
rows.append(("  most resident, the import", {100000: f"{imr / 1024:.1f} MiB"}, "(reported)", ""))

# Resident memory at 10,000 events.
q = [int(x) for x in open(f"{work}/rss-quillane.txt")]
b = [int(x) for x in open(f"{work}/rss-bare.txt")]
qm, bm = quartiles(q)[1], quartiles(b)[1]
rows.append(("most resident, quillane", {10000: f"{qm / 1024:.1f} MiB"}, "", ""))
rows.append(("  bare Qt with a line of text", {10000: f"{bm / 1024:.1f} MiB"}, "", ""))
rows.append(("  quillane above bare Qt", {10000: f"{(qm - bm) / 1024:.1f} MiB"}, "10 MiB",
             "yes" if qm - bm <= 10 * 1024 else "NO"))

nlogn = lambda a, b: b * math.log(b) / (a * math.log(a))
print(f"Budget of {build}: Release, pinned to core {cpu}; medians of {rounds} rounds "
      f"({rounds * 4} for start-up and listing, {rounds * 2} for the reload), ± half the "
      f"quartiles' spread")
head = f"{'':34}{'1,000':>17}{'10,000':>17}{'100,000':>17}   {'limit':<18}{'met':<11}growth"
print(head)
print("-" * len(head))
for label, cells, limit, met, *growth in rows:
    line = f"{label:34}" + "".join(f"{cells.get(n, ''):>17}" for n in counts)
    print(f"{line}   {limit:<18}{met:<11}{growth[0] if growth else ''}".rstrip())
print(f"growth is from 1,000 to 10,000 and from 10,000 to 100,000 events; n log n would be "
      f"x{nlogn(1000, 10000):.1f}, x{nlogn(10000, 100000):.1f}")
lines, reminders, gcals = (open(f"{work}/{f}").read().strip()
                          for f in ("list-lines.txt", "remind-lines.txt", "gcal-lines.txt"))
print(f"on the same 100,000 birthdays, quillane-list printed {lines} lines (with the holidays), "
      f"remind {reminders} birthdays, gcal {gcals} (from tomorrow on)")
items = open(f"{work}/export-items.txt").read().strip()
summary = open(f"{work}/import-summary.txt").read().strip()
size = os.path.getsize(f"{work}/export.ics") / (1024 * 1024)
print(f"quillane-list --ics wrote {items} items ({size:.1f} MiB); their import: {summary}")
PY
