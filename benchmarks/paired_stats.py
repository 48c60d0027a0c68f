#!/usr/bin/env python3
"""Figures of paired runs: reads lines "NAME SECONDS" (the runs of several
commands, alternated within each round) and prints, for each name, the median
with the minimum and maximum beside it; for each name after the first, the
median of its per-round ratios to the first name's (the baseline).

usage: paired_stats.py FILE [UNIT]   (UNIT "ms" or "s"; default ms)"""
import statistics
import sys

path = sys.argv[1]
unit = sys.argv[2] if len(sys.argv) > 2 else "ms"
scale = 1000.0 if unit == "ms" else 1.0
order = []
runs = {}
for line in open(path):
    name, value = line.split()
    if name not in runs:
        order.append(name)
        runs[name] = []
    runs[name].append(float(value))
base = order[0]
for name in order:
    v = runs[name]
    text = "%-28s median %9.2f %s  (min %9.2f, max %9.2f; %d runs)" % (
        name, statistics.median(v) * scale, unit, min(v) * scale, max(v) * scale, len(v))
    if name != base:
        pairs = [a / b for a, b in zip(v, runs[base]) if b > 0]
        if pairs:
            text += "  %s/%s: median %.2f (min %.2f, max %.2f)" % (
                name, base, statistics.median(pairs), min(pairs), max(pairs))
    print(text)
