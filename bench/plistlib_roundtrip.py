#!/usr/bin/env python3
"""Median milliseconds of one plistlib load + dump of a property-list file.

Usage: plistlib_roundtrip.py FILE xml|binary REPETITIONS
The peer our own parse + serialise is compared with by StoreScaleTable.
"""
import plistlib
import statistics
import sys
import time


def main():
    path, form, repetitions = sys.argv[1], sys.argv[2], int(sys.argv[3])
    fmt = plistlib.FMT_XML if form == "xml" else plistlib.FMT_BINARY
    with open(path, "rb") as f:
        data = f.read()
    times = []
    for _ in range(repetitions):
        start = time.perf_counter()
        plistlib.dumps(plistlib.loads(data), fmt=fmt, sort_keys=False)
        times.append(time.perf_counter() - start)
    print(f"{statistics.median(times) * 1000:.4f}")


if __name__ == "__main__":
    main()
