#!/usr/bin/env python3
"""Whole-process benchmark: zendrel against reading alone and the usual composition tools.

Generates reproducible inputs (fixed seed, no network) of every kind that bench/make_fasta
knows: those modelled on real files at about 1 GB, the adversarial shapes at about 100 MB.
Keeps each in the page cache, runs the commands interleaved for several repetitions and prints
median wall times, their ratio to `cat FILE > /dev/null`, and the lowest and highest ratio of
zendrel to cat within one repetition. Where less than half of an input stayed in memory through
its runs (util-linux's fincore tells), as on virtual machines whose page cache drops it, it says
so: the times then measure the disk, and --data should name a directory in a tmpfs. Beside them
`read floor` (bench/read_floor, when built): the file read as zendrel reads it, with one load
for every 64 bytes, the least that any scan costs; what zendrel takes beyond it is printed as
the scan's own time and speed. After each repetition bench/core_share (when built) measures how
much of a core the host gave at that moment: its median vector and scalar adds per cycle are
printed for each input, and a vector rate well under the four of an idle core says that another
guest shared it, which slows the scan and not `cat`. The peers run on the realistic kinds only.
Then zendrel's peak resident memory on a 10 MB and on the 1 GB genome-like input.

With --baseline OTHER_BUILD_DIR, that build's zendrel runs beside this one's, interleaved with
it, and each input gets a line comparing their times beyond the read floor: the way to tell
whether a change made the scan faster or slower, since the page cache's state moves `cat` and
the floor but not the scan's own time.

Usage: bench/compare.py BUILD_DIR [--size BYTES] [--adversarial-size BYTES] [--repeat N]
                        [--data DIR] [--kinds K,...] [--baseline OTHER_BUILD_DIR] [--no-peers]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import time

SEED = 20141205


def run(argv):
    """Runs argv to completion, output discarded; returns its wall time in seconds."""
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def core_share(argv):
    """(clock GHz, vector adds per cycle, scalar adds per cycle) from one run of core_share."""
    out = subprocess.run(argv, check=True, capture_output=True, text=True).stdout.split()
    return float(out[1]), float(out[4]), float(out[6])


def peak_resident_kib(argv, scratch):
    """Peak resident set of argv in KiB, as GNU time reports it. Measured from a small C
    process, since a child forked from this interpreter would count the interpreter's pages."""
    report = os.path.join(scratch, "time.out")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + argv, check=True,
                   stdout=subprocess.DEVNULL)
    with open(report) as f:
        return int(f.read().split()[-1])


def resident_share(path):
    """The share of path's bytes in memory (the page cache, or a tmpfs), as util-linux's fincore
    tells it; None where fincore is missing or fails."""
    fincore = shutil.which("fincore")
    if fincore is None:
        return None
    result = subprocess.run([fincore, "--bytes", "--noheadings", "--output", "RES", path],
                            capture_output=True, text=True)
    size = os.path.getsize(path)
    if result.returncode != 0 or not result.stdout.strip().isdigit() or size == 0:
        return None
    return int(result.stdout.strip()) / size


def input_kinds(make_fasta):
    """(name, adversarial) for every kind the generator knows, in its order."""
    listing = subprocess.run([make_fasta, "--kinds"], check=True, capture_output=True, text=True)
    kinds = []
    for line in listing.stdout.splitlines():
        fields = line.split()
        kinds.append((fields[0], len(fields) > 1 and fields[1] == "adversarial"))
    return kinds


def make_input(make_fasta, kind, size, path):
    if not os.path.exists(path) or os.path.getsize(path) < size:
        subprocess.run([make_fasta, kind, str(size), str(SEED), path], check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--size", type=int, default=1_000_000_000)
    parser.add_argument("--adversarial-size", type=int, default=100_000_000)
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--data", default=None)
    parser.add_argument("--kinds", default=None, help="comma-separated; all kinds by default")
    parser.add_argument("--baseline", default=None, help="another build to compare zendrel with")
    parser.add_argument("--no-peers", action="store_true", help="leave seqkit and seqtk out")
    args = parser.parse_args()

    zendrel = os.path.join(args.build, "zendrel")
    make_fasta = os.path.join(args.build, "bench", "make_fasta")
    read_floor = os.path.join(args.build, "bench", "read_floor")
    probe = os.path.join(args.build, "bench", "core_share")
    data = args.data or os.path.join(args.build, "bench-data")
    os.makedirs(data, exist_ok=True)
    tally = os.path.join(data, "out.tally")
    peers = {name: None if args.no_peers else shutil.which(name) for name in ("seqkit", "seqtk")}
    kinds = input_kinds(make_fasta)
    if args.kinds:
        wanted = args.kinds.split(",")
        kinds = [kind for kind in kinds if kind[0] in wanted]

    print(f"inputs of {args.size} bytes (adversarial ones {args.adversarial_size}), "
          f"{args.repeat} interleaved repetitions, median seconds; 'x cat (range)' is the "
          f"median ratio and the lowest and highest of one repetition")
    print(f"{'input':<22}{'command':<16}{'median s':>10}{'GB/s':>8}{'x cat':>8}{'  range':<14}")
    for kind, adversarial in kinds:
        path = os.path.join(data, f"{kind}.fa")
        make_input(make_fasta, kind, args.adversarial_size if adversarial else args.size, path)
        size = os.path.getsize(path)
        commands = {"cat": ["cat", path]}
        if os.path.exists(read_floor):
            commands["read floor"] = [read_floor, path]
        commands["zendrel"] = [zendrel, "--in", path, "--out", tally]
        if args.baseline:
            commands["baseline"] = [os.path.join(args.baseline, "zendrel"), "--in", path,
                                    "--out", tally]
        if peers["seqkit"] and not adversarial:
            commands["seqkit fx2tab"] = [peers["seqkit"], "fx2tab", "-j", "1", "-n",
                                         "-B", "A", "-B", "C", "-B", "G", "-B", "T", path]
        if peers["seqtk"] and not adversarial:
            commands["seqtk comp"] = [peers["seqtk"], "comp", path]
        run(["cat", path])  # into the page cache
        times = {name: [] for name in commands}
        shares = []
        for repetition in range(args.repeat):
            # Every other repetition runs the commands in the reverse order, so that none of
            # them always follows the same one (a file just read by one command may be read
            # faster by the next).
            order = list(commands.items())
            if repetition % 2 == 1:
                order.reverse()
            for name, argv in order:
                times[name].append(run(argv))
            if os.path.exists(probe):
                shares.append(core_share([probe]))
        # Some virtual machines drop every input from the page cache between runs: the times
        # then measure the virtual disk more than the scan, and the figures are not comparable.
        resident = resident_share(path)
        if resident is not None and resident < 0.5:
            print(f"{kind:<22}only {resident:.0%} of the input stayed in memory after its runs: the "
                  f"times below measure reads from disk (give --data a directory in a tmpfs)")
        cat = statistics.median(times["cat"])
        for name, samples in times.items():
            median = statistics.median(samples)
            ratios = [t / c for t, c in zip(samples, times["cat"])]
            spread = f"  {min(ratios):.2f}-{max(ratios):.2f}" if name != "cat" else ""
            print(f"{kind:<22}{name:<16}{median:>10.3f}{size / median / 1e9:>8.2f}"
                  f"{median / cat:>8.2f}{spread:<14}")
        zen = statistics.median(times["zendrel"])
        if "read floor" in times:
            floor = statistics.median(times["read floor"])
            beyond = zen - floor
            speed = f" ({size / beyond / 1e9:.1f} GB/s)" if beyond > 0 else ""
            print(f"{kind:<22}zendrel beyond the read floor: {beyond * 1000:.1f} ms{speed}")
            if "baseline" in times:
                base = statistics.median(times["baseline"]) - floor
                ratio = f", {beyond / base:.3f} of the baseline's" if base > 0 else ""
                print(f"{kind:<22}baseline beyond the read floor: {base * 1000:.1f} ms{ratio}")
        if shares:
            clock, vector, scalar = (statistics.median(column) for column in zip(*shares))
            low = min(share[1] for share in shares)
            high = max(share[1] for share in shares)
            print(f"{kind:<22}core share: {vector:.2f} vector adds per cycle ({low:.2f}-{high:.2f}), "
                  f"{scalar:.2f} scalar, clock {clock:.2f} GHz")
        for peer in ("seqkit fx2tab", "seqtk comp"):
            if peer in times:
                print(f"{kind:<22}{'zendrel faster than ' + peer}: "
                      f"{statistics.median(times[peer]) / zen:.1f} x")

    small = os.path.join(data, "genome-10MB.fa")
    make_input(make_fasta, "genome", 10_000_000, small)
    large = os.path.join(data, "genome.fa")
    make_input(make_fasta, "genome", args.size, large)
    for label, path in (("10 MB", small), ("1 GB", large)):
        peaks = [peak_resident_kib([zendrel, "--in", path, "--out", tally], data)
                 for _ in range(5)]
        print(f"peak resident memory, genome {label}: least of 5 runs {min(peaks)} KiB "
              f"(all: {' '.join(map(str, peaks))})")


if __name__ == "__main__":
    main()
