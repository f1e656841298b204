#!/usr/bin/env python3
"""Benchmarks of the Python module, each side by side in one run, interleaved, medians:

1. zendrel.tally(path) in a running interpreter against the zendrel tool on the same file
   (the tool's whole process, start included), on a large genome-like file;
2. zendrel.tally(path) against Biopython's SimpleFastaParser with str.count over the same
   symbols (those the file holds, bytes 32 to 126 but '>'), on the given inputs;
3. ThreadPoolExecutor over many files with 8 threads against 1, and beside it the library's
   own threads on the same files (bench/tally_threads, when built), which no interpreter slows.

Inputs come from bench/make_fasta (fixed seeds), kept in the data directory. Run it with the
interpreter that has the module (PYTHONPATH=BUILD/python) and Biopython (python3-biopython).

Usage: bench/python_compare.py BUILD_DIR [--data DIR] [--repeat N] [--large BYTES]
           [--inputs KIND:BYTES,...] [--files N] [--file-size BYTES] [--threads N]
"""

import argparse
import concurrent.futures
import os
import statistics
import subprocess
import sys
import time

import zendrel

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import make_input, run  # noqa: E402


def timed(call, *args):
    start = time.perf_counter()
    result = call(*args)
    return time.perf_counter() - start, result


def biopython_counts(path, symbols):
    """Counts of `symbols` in the sequences of `path`, as a Python user writes it with
    Biopython: each record's sequence, line ends removed by the parser, counted per symbol."""
    from Bio.SeqIO.FastaIO import SimpleFastaParser

    counts = dict.fromkeys(symbols, 0)
    with open(path, encoding="latin-1") as handle:
        for _, sequence in SimpleFastaParser(handle):
            for symbol in symbols:
                counts[symbol] += sequence.count(symbol)
    return counts


def tool_vs_module(tool, path, repeat, scratch):
    tally_path = os.path.join(scratch, "out.tally")
    times = {"zendrel tool (whole process)": [], "zendrel.tally(path)": []}
    for _ in range(repeat):
        times["zendrel tool (whole process)"].append(
            run([tool, "--in", path, "--out", tally_path]))
        times["zendrel.tally(path)"].append(timed(zendrel.tally, path)[0])
    tool_median = statistics.median(times["zendrel tool (whole process)"])
    size = os.path.getsize(path)
    print(f"\n{os.path.basename(path)}, {size / 1e9:.2f} GB: median of {repeat}")
    for name, samples in times.items():
        median = statistics.median(samples)
        print(f"  {name:<32}{median:>8.3f} s {size / median / 1e9:>6.2f} GB/s"
              f"  x tool {median / tool_median:.3f}  (range {min(samples):.3f}-{max(samples):.3f})")


def module_vs_biopython(path, repeat):
    tally = zendrel.tally(path)
    symbols = [s for s in tally.symbols() if s != ">" and " " <= s <= "~"]
    ours, theirs = [], []
    for _ in range(repeat):
        ours.append(timed(zendrel.tally, path)[0])
        seconds, counts = timed(biopython_counts, path, symbols)
        theirs.append(seconds)
    mismatched = [s for s in symbols if counts[s] != tally.counts.get(s, 0)]
    if mismatched:
        print(f"  Biopython's counts differ from zendrel's for {mismatched}")
    size = os.path.getsize(path)
    zendrel_median, bio_median = statistics.median(ours), statistics.median(theirs)
    print(f"\n{os.path.basename(path)}, {size / 1e6:.1f} MB, {len(symbols)} symbols:"
          f" median of {repeat}")
    print(f"  zendrel.tally(path)             {zendrel_median * 1e3:>9.1f} ms")
    print(f"  SimpleFastaParser + str.count   {bio_median * 1e3:>9.1f} ms"
          f"  ({bio_median / zendrel_median:.0f} x zendrel)")


def library_threads(program, paths, threads):
    """The best of 3 wall times of tally_threads with 1 and with `threads` threads."""
    times = {}
    for workers in (1, threads):
        out = subprocess.run([program, str(workers)] + paths, check=True, capture_output=True,
                             text=True).stdout
        times[workers] = float(out.split()[-2])
    print(f"  library's threads (C++), 1: {times[1]:.3f} s, {threads}: {times[threads]:.3f} s"
          f"  ({times[1] / times[threads]:.2f} x one thread)")


def threads_vs_one(paths, threads, repeat):
    def over(workers):
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            return sum(pool.map(zendrel.tally, paths), zendrel.Tally())

    one, many = [], []
    for _ in range(repeat):
        seconds, single = timed(over, 1)
        one.append(seconds)
        seconds, several = timed(over, threads)
        many.append(seconds)
        assert single == several
    size = sum(os.path.getsize(p) for p in paths)
    one_median, many_median = statistics.median(one), statistics.median(many)
    print(f"\n{len(paths)} files, {size / 1e9:.2f} GB in all: median of {repeat}")
    print(f"  ThreadPoolExecutor(1)           {one_median:>8.3f} s")
    print(f"  ThreadPoolExecutor({threads})           {many_median:>8.3f} s"
          f"  ({one_median / many_median:.2f} x one thread)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--data", default=None)
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--large", type=int, default=1_000_000_000)
    parser.add_argument("--inputs", default="alignment:40500000,genome:5800000,protein:50000000")
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--file-size", type=int, default=1_000_000)
    parser.add_argument("--threads", type=int, default=8)
    args = parser.parse_args()

    tool = os.path.join(args.build, "zendrel")
    make_fasta = os.path.join(args.build, "bench", "make_fasta")
    data = args.data or os.path.join(args.build, "bench-data")
    os.makedirs(data, exist_ok=True)
    print(f"zendrel {zendrel.__version__} from {zendrel.__file__}")

    large = os.path.join(data, f"genome-{args.large}.fa")
    make_input(make_fasta, "genome", args.large, large)
    subprocess.run(["cat", large], stdout=subprocess.DEVNULL, check=True)
    tool_vs_module(tool, large, args.repeat, data)

    for entry in args.inputs.split(","):
        kind, size = entry.split(":")
        path = os.path.join(data, f"{kind}-{size}.fa")
        make_input(make_fasta, kind, int(size), path)
        module_vs_biopython(path, max(3, args.repeat // 2))

    many = os.path.join(data, f"many-{args.files}x{args.file_size}")
    os.makedirs(many, exist_ok=True)
    kinds = ["genome", "protein", "mirna", "alignment"]
    paths = []
    for k in range(args.files):
        path = os.path.join(many, f"f{k}.fa")
        if not os.path.exists(path):
            subprocess.run([make_fasta, kinds[k % len(kinds)], str(args.file_size), str(k), path],
                           check=True)
        paths.append(path)
    for path in paths:
        zendrel.tally(path)  # into the page cache
    threads_vs_one(paths, args.threads, max(3, args.repeat // 2))
    program = os.path.join(args.build, "bench", "tally_threads")
    if os.path.exists(program):
        library_threads(program, paths, args.threads)


if __name__ == "__main__":
    main()
