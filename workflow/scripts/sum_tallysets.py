#!/usr/bin/env python3
"""Adds tallysets into one tallyset, exactly: counts are integers of any size, never floats,
and every byte value from 32 to 255 is a symbol, the space and bytes 128 to 255 included.

The tallysets are the files named on the command line and those of the tallied rows of the
file listings given with --listing. Without --out the sum goes to standard output.
"""

import argparse
import sys

from listing import tallied_rows
from outputs import write_output, written
from tallyset import TallysetError, add_counts, format_tallyset, read_tallyset
from tsv import TableError


def sum_tallysets(paths):
    """The sum {byte value: count} of the tallyset files at paths."""
    total = {}
    for path in paths:
        add_counts(total, read_tallyset(path))
    return total


def run(tallysets, listings, out):
    try:
        paths = list(tallysets) + [row.tallyset for row in tallied_rows(listings)]
        total = sum_tallysets(paths)
    except OSError as error:
        print(f'Can\'t read "{error.filename}": {error.strerror}', file=sys.stderr)
        return 1
    except (TableError, TallysetError, UnicodeDecodeError) as error:
        print(error, file=sys.stderr)
        return 1
    return 0 if written(out, format_tallyset(total), write_output) else 1


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tallysets", nargs="*", metavar="TALLYSET", help="tallyset files to add")
    parser.add_argument("--listing", action="append", default=[], metavar="TSV",
                        help="also add the tallysets of this file listing's tallied rows (repeatable)")
    parser.add_argument("--out", metavar="TALLYSET", help="the sum's file (standard output if not given)")
    arguments = parser.parse_args(argv)
    return run(arguments.tallysets, arguments.listing, arguments.out)


if __name__ == "__main__":
    sys.exit(main())
