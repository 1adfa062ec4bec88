#!/usr/bin/env python3
"""Sorts the sanitizer reports in a folder: ours (a frame or the location lies in platform/ or
src/ of the source tree) and the rest. Prints a summary; exit status 1 when any report is ours.

Usage: sanitizer_reports.py SOURCE_ROOT LOG_FOLDER"""
import os
import re
import sys
from collections import Counter

root, logs = sys.argv[1], sys.argv[2]
ours_paths = (os.path.join(root, "platform") + "/", os.path.join(root, "src") + "/")
start = re.compile(r"^(==\d+==ERROR: |WARNING: ThreadSanitizer: |SUMMARY: |.*: runtime error: |(Direct|Indirect) leak of )")


# The build names its sources relative to the build folder (../../../platform/...), the
# sanitizers' own runtime as ../../../../src/libsanitizer/...: a path is ours when it names a file
# of platform/ or src/ in this source tree.
relative_path = re.compile(r"(?:\.\.?/)*((?:platform|src)/[^\s:()]+)")


def is_ours(text):
    if any(p in text for p in ours_paths):
        return True
    return any(os.path.isfile(os.path.join(root, m)) for m in relative_path.findall(text))


def blocks(text):
    """Splits a report file into single reports (each leak of a leak report counts alone)."""
    current = []
    for line in text.splitlines():
        if start.match(line) and not line.startswith("SUMMARY: "):
            if current:
                yield current
            current = [line]
        elif line.startswith("SUMMARY: "):
            if current:
                yield current
            current = []
        elif current:
            current.append(line)
    if current:
        yield current


def kind(first):
    m = re.search(r"ERROR: (\w+): ([\w-]+)|ThreadSanitizer: ([\w ]+?)(?: \(|$)|runtime error: (.*)|(Direct|Indirect) leak", first)
    if not m:
        return first[:80]
    if m.group(1):
        return f"{m.group(1)}: {m.group(2)}"
    if m.group(3):
        return f"ThreadSanitizer: {m.group(3)}"
    if m.group(4) is not None:
        return "UndefinedBehaviorSanitizer: " + re.sub(r"0x[0-9a-f]+", "0x..", m.group(4))[:70]
    return f"LeakSanitizer: {m.group(5).lower()} leak"


ours, others = [], Counter()
for name in sorted(os.listdir(logs)):
    if not name.startswith("report"):
        continue
    with open(os.path.join(logs, name), errors="replace") as f:
        for b in blocks(f.read()):
            text = "\n".join(b)
            if is_ours(text):
                ours.append((name, b))
            else:
                others[kind(b[0])] += 1

print(f"sanitizer reports through platform/ or src/: {len(ours)}")
for name, b in ours:
    print(f"--- {name}")
    print("\n".join(b[:40]))
print(f"other reports (inside Qt, OpenCV, system libraries): {sum(others.values())}")
for k, n in others.most_common():
    print(f"  {n:5d}  {k}")
sys.exit(1 if ours else 0)
