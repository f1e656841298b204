"""The tab-separated files of the workflow, read and written one way: fields split at tabs and
nothing else, no quoting, a line end of LF (CR LF accepted when reading).

A field can hold neither a tab nor a line end; names and paths are checked for control
characters before anything runs, and a field holding a tab or a line feed is refused
(csv.Error) rather than written so that it reads back as something else.
"""

import contextlib
import csv
import io
import sys

_DIALECT = {"delimiter": "\t", "quoting": csv.QUOTE_NONE, "quotechar": None, "lineterminator": "\n"}


class TableError(Exception):
    """A file that does not have the columns its reader expects; the message names the line."""


def numbered_rows(path):
    """(line number, fields) for each line of the file at path ("-": standard input) that holds
    something other than blanks. Raises OSError, or UnicodeDecodeError for text that is not
    UTF-8.
    """
    with _opened(path) as stream:
        reader = csv.reader(stream, strict=True, **_DIALECT)
        return [(reader.line_num, fields) for fields in reader if "".join(fields).strip()]


def _opened(path):
    if path == "-":
        sys.stdin.reconfigure(encoding="utf-8", newline="")
        return contextlib.nullcontext(sys.stdin)
    return open(path, encoding="utf-8", newline="")


def read_table(path, columns):
    """The rows of the file at path, whose first line must be columns, as dicts. Raises
    TableError, OSError or UnicodeDecodeError.
    """
    rows = numbered_rows(path)
    if not rows or tuple(rows[0][1]) != tuple(columns):
        raise TableError(f'"{path}" does not start with the header ' + " ".join(columns))
    table = []
    for number, fields in rows[1:]:
        if len(fields) != len(columns):
            raise TableError(f'"{path}", line {number}: expected {len(columns)} fields, not {len(fields)}')
        table.append(dict(zip(columns, fields)))
    return table


def format_table(columns, rows):
    """The bytes of a file with the header columns and rows (sequences of text, one field per
    column). Raises csv.Error for a field holding a tab or a line feed.
    """
    stream = io.StringIO()
    writer = csv.writer(stream, **_DIALECT)
    writer.writerow(columns)
    writer.writerows(rows)
    return stream.getvalue().encode("utf-8")
