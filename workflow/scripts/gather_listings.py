#!/usr/bin/env python3
"""Joins the file listings of the batches into one, and writes the skipped files apart.

The joined listing keeps every row (tallied and skipped) in the order given. The skipped
listing has the columns name, path and message, and only a header when nothing was skipped.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from listing import SKIPPED, ListingError, format_listing, read_listing  # noqa: E402
from outputs import written  # noqa: E402


def format_skipped(rows):
    lines = ["name\tpath\tmessage"]
    lines.extend(f"{row.name}\t{row.path}\t{row.message}" for row in rows if row.status == SKIPPED)
    return ("\n".join(lines) + "\n").encode("utf-8")


def gather(listings, joined, skipped):
    """Writes the joined listing and the skipped files; returns 0, or 1 with a message."""
    rows = []
    try:
        for path in listings:
            rows.extend(read_listing(path))
    except OSError as error:
        print(f'Can\'t read file listing "{error.filename}": {error.strerror}', file=sys.stderr)
        return 1
    except ListingError as error:
        print(error, file=sys.stderr)
        return 1
    for path, data in ((joined, format_listing(rows)), (skipped, format_skipped(rows))):
        if not written(path, data):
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
    return gather(list(job.input), job.output.files, job.output.skipped)


if __name__ == "__main__":
    # Run by the workflow engine's script directive, which defines the job as "snakemake".
    if "snakemake" in globals():
        sys.exit(run_from_workflow(globals()["snakemake"]))
    sys.exit(main())
