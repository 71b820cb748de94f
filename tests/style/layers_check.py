#!/usr/bin/env python3
"""Every include of src/ looks down the layers, never up, and features do not include each other.

The folders are layers, lowest first. A file may include its own folder and the folders of a
lower rank; folders of the same rank (the features) stay apart unless SIDEWAYS lets one see
another. The Linux implementations see only the seams they implement. Given a folder, the check
reads that folder's src/ instead (the test of the check itself).
"""

import pathlib
import re
import sys

# folder: rank. A path belongs to the longest folder that starts it.
RANKS = {
    "platform": 0,  # the seams and the plain parsers of outside formats
    "base": 1,  # what every subsystem shares
    "ui": 2,  # the plain controls
    "catalogue": 3,
    "downloads": 3,
    "recording": 3,
    "options": 3,
    "update": 3,
    "desktop": 3,
    "directory": 3,
    "app": 4,  # the program object and the main window (app/mainwindow)
    "platform/linux": 5,
    "qtview": 6,
}

# (includer, included) pairs of the same rank that may see each other.
SIDEWAYS = set()

# Folders that may include only the folders named here besides their own, whatever their rank.
ONLY = {
    "platform/linux": {"platform"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(path):
    """The layer folder of a path relative to src/, or None when no layer holds it."""
    best = None
    for folder in RANKS:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def verdict(source_folder, included):
    """Why the include breaks the layers, or None when it is allowed."""
    target = folder_of(included)
    if target is None:
        return "is in no layer of the table"
    if target == source_folder:
        return None
    if source_folder in ONLY:
        if target in ONLY[source_folder]:
            return None
        allowed = ", ".join(sorted(ONLY[source_folder]))
        return f"reaches past the seams: {source_folder} may include only {allowed}, not {target}"
    have, want = RANKS[source_folder], RANKS[target]
    if want > have:
        return f"looks up: {source_folder} (rank {have}) may not include {target} (rank {want})"
    if want == have and (source_folder, target) not in SIDEWAYS:
        return f"looks sideways: {source_folder} may not include {target}"
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    src = root / "src"
    bad = 0
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp", ".in") or not file.is_file():
            continue
        relative = file.relative_to(src).parent.as_posix()
        source_folder = folder_of(relative)
        if source_folder is None:
            print(f"{file.relative_to(root)}: the folder {relative} is in no layer of the table")
            bad += 1
            continue
        for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            if "/" not in included:
                # A header of the file's own folder or generated beside it.
                continue
            reason = verdict(source_folder, included)
            if reason:
                print(f'{file.relative_to(root)}:{number}: "{included}" {reason}')
                bad += 1
    if bad:
        print(f"{bad} include(s) break the layers")
        return 1
    print("layers: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
