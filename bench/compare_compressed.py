#!/usr/bin/env python3
"""Whole-process benchmark of compressed input: zendrel reading each format itself against the
same file decoded by the format's own tools into a pipe, and against seqkit and seqtk.

Generates the inputs from a fixed seed (make_fasta), compresses each in every format once
(kept in the data directory), runs the commands of one input interleaved for several
repetitions, and prints median wall times, the ratios the targets are set on, and zendrel's
peak resident memory for each format.

Usage: bench/compare_compressed.py BUILD_DIR [--repeat N] [--slow-repeat N] [--data DIR]
           [--inputs KIND:BYTES,...] [--formats F,...] [--zlib-build DIR]
           [--baseline-build DIR] [--zendrel-only]

--baseline-build runs the zendrel of another build (an earlier commit's) beside this one's,
interleaved, with its peak memory too; --zendrel-only leaves out the pipes and the other tools.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import make_input, peak_resident_kib, run  # noqa: E402

INPUTS = "genome:1000000000,mirna:840000000"

# How each format's file is made: multi-threaded tools where they write the same format as
# the single-threaded ones, so that making the inputs takes minutes, not hours.
FORMATS = {
    "gz": ("gzip -6 (pigz)", "pigz -6 -p 8 -c"),
    "bgz": ("BGZF (bgzip)", "bgzip -@ 8 -c"),
    "zst": ("zstd -19", "zstd -q -19 -T8 -c"),
    "xz": ("xz -6", "xz -6 -T8 -c"),
    "bz2": ("bzip2 -9", "bzip2 -9 -c"),
}

# The pipes a user would write today, per format: decoder | zendrel --in /dev/stdin.
PIPES = {
    "gz": ["gzip -dc", "igzip -dc", "pigz -dc"],
    "bgz": ["bgzip -@4 -dc", "igzip -dc"],
    "zst": ["zstd -dc"],
    "xz": ["xz -dc"],
    "bz2": ["bzip2 -dc"],
}

# Decoding these is slow enough that fewer repetitions tell as much.
SLOW = {"xz", "bz2"}


def shell(line):
    return ["bash", "-o", "pipefail", "-c", line]


def compressed(path, fmt, data):
    target = os.path.join(data, os.path.basename(path) + "." + fmt)
    if not os.path.exists(target):
        partial = target + ".partial"
        subprocess.run(shell(f"{FORMATS[fmt][1]} '{path}' > '{partial}'"), check=True)
        os.replace(partial, target)
    return target


def commands_for(fmt, path, zendrel, zlib_zendrel, baseline_zendrel, zendrel_only, tally):
    commands = {"zendrel": [zendrel, "--in", path, "--out", tally]}
    if baseline_zendrel:
        commands["zendrel (baseline)"] = [baseline_zendrel, "--in", path, "--out", tally]
    if zlib_zendrel and fmt in ("gz", "bgz"):
        commands["zendrel (zlib)"] = [zlib_zendrel, "--in", path, "--out", tally]
    if zendrel_only:
        return commands
    for decoder in PIPES[fmt]:
        if shutil.which(decoder.split()[0]):
            commands[decoder + " | zendrel"] = shell(
                f"{decoder} '{path}' | '{zendrel}' --in /dev/stdin --out '{tally}'")
    if fmt == "gz":
        if shutil.which("seqkit"):
            commands["seqkit fx2tab"] = ["seqkit", "fx2tab", "-j", "1", "-n", "-B", "A", "-B",
                                         "C", "-B", "G", "-B", "T", path]
        if shutil.which("seqtk"):
            commands["seqtk comp"] = ["seqtk", "comp", path]
    return commands


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--slow-repeat", type=int, default=3)
    parser.add_argument("--data", default=None)
    parser.add_argument("--inputs", default=INPUTS)
    parser.add_argument("--formats", default=",".join(FORMATS))
    parser.add_argument("--zlib-build", default=None,
                        help="a build configured with -DZENDREL_GZIP_DECODER=zlib, for comparison")
    parser.add_argument("--baseline-build", default=None,
                        help="another build (of an earlier commit) to run side by side")
    parser.add_argument("--zendrel-only", action="store_true",
                        help="leave out the pipes and the other tools")
    args = parser.parse_args()

    zendrel = os.path.join(args.build, "zendrel")
    zlib_zendrel = os.path.join(args.zlib_build, "zendrel") if args.zlib_build else None
    baseline = os.path.join(args.baseline_build, "zendrel") if args.baseline_build else None
    make_fasta = os.path.join(args.build, "bench", "make_fasta")
    data = args.data or os.path.join(args.build, "bench-data")
    os.makedirs(data, exist_ok=True)
    tally = os.path.join(data, "out.tally")
    formats = args.formats.split(",")

    print("median wall seconds of interleaved repetitions; 'x zendrel' is the command's time "
          "over zendrel's own on the same file")
    print(f"{'input':<15}{'format':<16}{'command':<24}{'median s':>10}{'MB/s':>8}"
          f"{'x zendrel':>11}")
    peaks = {}
    for entry in args.inputs.split(","):
        kind, size = entry.split(":")
        raw = os.path.join(data, f"{kind}-{size}.fa")
        make_input(make_fasta, kind, int(size), raw)
        raw_size = os.path.getsize(raw)
        for fmt in formats:
            path = compressed(raw, fmt, data)
            commands = commands_for(fmt, path, zendrel, zlib_zendrel, baseline,
                                    args.zendrel_only, tally)
            run(["cat", path])  # into the page cache
            repeat = args.slow_repeat if fmt in SLOW else args.repeat
            times = {name: [] for name in commands}
            for _ in range(repeat):
                for name, argv in commands.items():
                    times[name].append(run(argv))
            own = statistics.median(times["zendrel"])
            for name, samples in times.items():
                median = statistics.median(samples)
                print(f"{kind:<15}{FORMATS[fmt][0]:<16}{name:<24}{median:>10.3f}"
                      f"{raw_size / median / 1e6:>8.0f}{median / own:>11.2f}", flush=True)
            if kind == "genome":
                for name, program in (("zendrel", zendrel), ("zendrel (baseline)", baseline)):
                    if program:
                        peaks[fmt, name] = min(
                            peak_resident_kib([program, "--in", path, "--out", tally], data)
                            for _ in range(3))
    for (fmt, name), kib in peaks.items():
        print(f"peak resident memory, genome, {FORMATS[fmt][0]}, {name}: least of 3 runs {kib} KiB")


if __name__ == "__main__":
    main()
