#!/usr/bin/env python3
"""Fails when the product's units include each other in a cycle, when its top folders do, or
when a file includes by a relative path.

A unit is a header and its source (core/tdate.h with core/tdate.cpp); a unit includes
another when either of its files does. The layer libraries already refuse an include that
climbs a layer; this catches the cycles within one folder, which the build allows, and an
include through "../", which reaches past the include roots the layers are built on. A top
folder (services/ with services/sound/) includes another when one of its files does: two
folders that include each other, however indirectly, are no longer one above the other, even
where each of their libraries keeps to its own links.
"""
import pathlib
import re
import sys

FOLDERS = ("core", "events", "holidays", "settings", "reminders", "calendar", "services", "window",
           "help", "dialogs", "shell", "apps")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def units(root, relative):
    graph = {}
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            unit = str(path.relative_to(root).with_suffix(""))
            deps = graph.setdefault(unit, set())
            for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
                if included.startswith("../") or "/../" in included or included.startswith("./"):
                    relative.append(f"{path.relative_to(root)}: #include \"{included}\"")
                other = str(pathlib.PurePosixPath(included).with_suffix(""))
                if other != unit:
                    deps.add(other)
    return graph


def folders(graph):
    """The units' graph taken to their top folders, without a folder's includes of itself."""
    top = {}
    for unit, deps in graph.items():
        folder = unit.split("/")[0]
        edges = top.setdefault(folder, set())
        edges.update(dep.split("/")[0] for dep in deps if dep in graph)
        edges.discard(folder)
    return top


def find_cycle(graph):
    state = {}
    stack = []

    def visit(unit):
        state[unit] = "open"
        stack.append(unit)
        for dep in sorted(graph.get(unit, ())):
            if dep not in graph:
                continue
            if state.get(dep) == "open":
                return stack[stack.index(dep):] + [dep]
            if dep not in state:
                found = visit(dep)
                if found:
                    return found
        stack.pop()
        state[unit] = "done"
        return None

    for unit in sorted(graph):
        if unit not in state:
            found = visit(unit)
            if found:
                return found
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    relative = []
    graph = units(root, relative)
    if relative:
        print("includes by a relative path:", *relative, sep="\n  ")
        return 1
    if not graph:
        print("no units found under", root)
        return 1
    cycle = find_cycle(graph)
    if cycle:
        print("include cycle:", " -> ".join(cycle))
        return 1
    cycle = find_cycle(folders(graph))
    if cycle:
        print("include cycle between folders:", " -> ".join(cycle))
        return 1
    print(f"{len(graph)} units, no include cycle between them or their folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
