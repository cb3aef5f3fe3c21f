#!/usr/bin/env python3
"""A recorder's CSV log opened and charted the way a Python user would:
pandas reads it and parses the clock, matplotlib draws Altitude over Time
with markers into a PNG of the analysis window's size. Prints the seconds
from start to the saved picture.

    analysis_pandas.py LOG.csv [PICTURE.png]
"""
import sys
import tempfile
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import pandas as pd  # noqa: E402


def main() -> None:
    path = sys.argv[1]
    picture = sys.argv[2] if len(sys.argv) > 2 else tempfile.mktemp(suffix=".png")
    start = time.perf_counter()
    table = pd.read_csv(path, encoding="utf-8-sig")
    table["Time"] = pd.to_datetime(table["Time"], format="%Y-%m-%d %H:%M:%S")
    figure, axes = plt.subplots(figsize=(9, 7), dpi=100)
    axes.plot(table["Time"], table["Altitude"], marker="o", markersize=3, linewidth=1)
    axes.set_title("Altitude vs Time")
    axes.set_xlabel("Time")
    axes.set_ylabel("Altitude")
    axes.grid(True)
    figure.savefig(picture)
    print(f"rows {len(table)}")
    print(f"seconds {time.perf_counter() - start:.3f}")


if __name__ == "__main__":
    main()
