#!/usr/bin/env bash
# Fails when a unit of the window-free core includes, directly or through the headers it
# includes, anything from the window side: the framework on Qt, the dialogs, the application,
# the sound call, or a Qt or SDL header.
# usage: check_layers.sh SOURCE_ROOT CORE_SOURCE...
set -euo pipefail
root="$1"
shift

declare -A seen=()
queue=()
for src in "$@"; do
    case "$src" in /*) src="${src#"$root"/}" ;; esac
    queue+=("$src")
done

bad=0
while [ ${#queue[@]} -gt 0 ]; do
    file="${queue[0]}"
    queue=("${queue[@]:1}")
    [ -n "${seen[$file]:-}" ] && continue
    seen[$file]=1
    [ -f "$root/$file" ] || continue
    while IFS= read -r line; do
        if [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            inc="${BASH_REMATCH[1]}"
            case "$inc" in
            window/* | services/sound/* | services/help/* | dialogs/* | shell/quillane.h | shell/main_frame.h | shell/quillane_app.h)
                echo "$file includes the window side: $inc" >&2
                bad=1
                ;;
            esac
            # Quoted includes are relative to the source root, or to the including file.
            if [ -f "$root/$inc" ]; then
                queue+=("$inc")
            elif [ -f "$root/$(dirname "$file")/$inc" ]; then
                queue+=("$(dirname "$file")/$inc")
            fi
        elif [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*|SDL[^>]*)\> ]]; then
            echo "$file includes a window library header: ${BASH_REMATCH[1]}" >&2
            bad=1
        fi
    done <"$root/$file"
done

if [ "$bad" -ne 0 ]; then
    exit 1
fi
echo "core: ${#seen[@]} files, none from the window side"
