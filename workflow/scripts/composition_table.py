#!/usr/bin/env python3
"""Writes the composition table: a TSV with a header row and one row per tallyset.

Columns: name; records; A C G T U and a c g t u; N and n; other_iupac (the other nucleotide
codes R Y S W K M B D H V in either case, in a nucleotide file only: in any other those letters
are each in other_symbols); the gaps - and . and the stop *; other_symbols
(every other symbol present, as SYMBOL:COUNT, space-separated, the space, the backslash and
bytes 127 to 255 written \\xNN); gc_share (G and C of the unambiguous bases A C G T U, either
case); soft_masked_share (a c g t u n of A C G T U N in either case); and the flags non_iupac
(a symbol that is not a letter, gap or stop), lower_case (any lower-case letter) and
no_records, each "yes" or "no".
Shares have four decimal places and are empty when there is nothing to divide by.

Rows come from the tallied rows of the file listings given with --listing, named as there,
and from the tallyset files on the command line, named by their paths less ".tally".
"""

import argparse
import sys

from composition import COLUMNS, composition
from listing import tallied_rows
from outputs import write_output, written
from tallyset import TallysetError, read_tallyset
from tsv import TableError, format_table


def format_composition(named_tallysets):
    """The table's bytes for (name, tallyset path) pairs, rows in the order given."""
    rows = [[name] + composition(read_tallyset(path)) for name, path in named_tallysets]
    return format_table(("name",) + COLUMNS, rows)


def run(tallysets, listings, out):
    try:
        named = [(path.removesuffix(".tally"), path) for path in tallysets]
        named.extend((row.name, row.tallyset) for row in tallied_rows(listings))
        table = format_composition(named)
    except OSError as error:
        print(f'Can\'t read "{error.filename}": {error.strerror}', file=sys.stderr)
        return 1
    except (TableError, TallysetError, UnicodeDecodeError) as error:
        print(error, file=sys.stderr)
        return 1
    return 0 if written(out, table, write_output) else 1


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], epilog=__doc__.split("\n\n", 1)[1],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tallysets", nargs="*", metavar="TALLYSET", help="tallyset files, one row each")
    parser.add_argument("--listing", action="append", default=[], metavar="TSV",
                        help="also one row for each tallied row of this file listing (repeatable)")
    parser.add_argument("--out", metavar="TSV", help="the table's file (standard output if not given)")
    arguments = parser.parse_args(argv)
    return run(arguments.tallysets, arguments.listing, arguments.out)


if __name__ == "__main__":
    sys.exit(main())
