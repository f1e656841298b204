#!/usr/bin/env python3
"""Joins the file listings of the batches into one, and writes the skipped files apart.

The joined listing keeps every row (tallied and skipped) in the order given. The skipped
listing has the columns name, path and message, and only a header when nothing was skipped.
"""

import argparse
import sys

from listing import format_listing, format_skipped, read_listing
from outputs import written
from tsv import TableError


def gather(listings, joined, skipped, messages=sys.stderr):
    """Writes the joined listing and the skipped files; returns 0, or 1 with a message."""
    rows = []
    try:
        for path in listings:
            rows.extend(read_listing(path))
    except OSError as error:
        print(f'Can\'t read file listing "{error.filename}": {error.strerror}', file=messages)
        return 1
    except (TableError, UnicodeDecodeError) as error:
        print(error, file=messages)
        return 1
    for path, data in ((joined, format_listing(rows)), (skipped, format_skipped(rows))):
        if not written(path, data, messages=messages):
            return 1
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("listings", nargs="+", metavar="LISTING", help="file listings of the batches")
    parser.add_argument("--out", required=True, metavar="TSV", help="joined listing to write")
    parser.add_argument("--skipped", required=True, metavar="TSV", help="listing of skipped files to write")
    arguments = parser.parse_args(argv)
    return gather(arguments.listings, arguments.out, arguments.skipped)


def run_from_workflow(job):
    # A list of every batch's listing can be longer than a command line may be.
    with open(job.log[0], "w", encoding="utf-8") as log:
        return gather(list(job.input), job.output.files, job.output.skipped, log)


if __name__ == "__main__":
    # Run by the workflow engine's script directive, which defines the job as "snakemake".
    if "snakemake" in globals():
        sys.exit(run_from_workflow(globals()["snakemake"]))
    sys.exit(main())
