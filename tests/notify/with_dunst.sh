#!/bin/sh
# Runs a command beside a real notification server: dunst, on a virtual X display and a
# session bus of their own, both ended afterwards.
#   tests/notify/with_dunst.sh COMMAND [ARGS...]
set -eu

if [ "${1-}" != --inside ]; then
    for tool in xvfb-run dbus-run-session dbus-send dunst dunstctl; do
        command -v "$tool" >/dev/null || { echo "with_dunst.sh: $tool is missing" >&2; exit 2; }
    done
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
        dbus-run-session -- "$0" --inside "$@"
fi
shift

config=$(mktemp)
trap 'rm -f "$config"' EXIT
dunst -conf "$config" >/dev/null 2>&1 &
dunst=$!
# Ready once it owns the name. Asked of the bus itself: a call to the name before then would
# start another dunst through the bus.
owned() {
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null |
        grep -q true
}
tries=0
until owned; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$dunst" 2>/dev/null; then
        echo "with_dunst.sh: dunst did not start" >&2
        exit 2
    fi
    sleep 0.05
done
status=0
"$@" || status=$?
kill "$dunst" 2>/dev/null || true
wait "$dunst" 2>/dev/null || true
exit "$status"
