"""The file listing: a TSV with one row per input file saying what became of it.

Columns: name (the path relative to the input directory, or the sample name), path (the file
as zendrel was given it), tallyset (where its tallyset was written; empty for a skipped file),
status ("tallied" or "skipped") and message (zendrel's message for a skipped file, empty
otherwise).
"""

from typing import NamedTuple

from tsv import TableError, format_table, read_table

COLUMNS = ("name", "path", "tallyset", "status", "message")
SKIPPED_COLUMNS = ("name", "path", "message")
TALLIED = "tallied"
SKIPPED = "skipped"


class FileRow(NamedTuple):
    name: str
    path: str
    tallyset: str
    status: str
    message: str


def format_listing(rows):
    """The bytes of a listing file for the rows, header first."""
    return format_table(COLUMNS, rows)


def format_skipped(rows):
    """The bytes of the listing of skipped files (name, path, message) among rows."""
    return format_table(SKIPPED_COLUMNS, [(row.name, row.path, row.message) for row in rows if row.status == SKIPPED])


def read_listing(path):
    """The rows of the listing file at path. Raises TableError, OSError or UnicodeDecodeError."""
    rows = [FileRow(**row) for row in read_table(path, COLUMNS)]
    for number, row in enumerate(rows, start=2):
        if row.status not in (TALLIED, SKIPPED):
            raise TableError(f'"{path}", line {number}: the status "{row.status}" is neither {TALLIED} nor {SKIPPED}')
    return rows


def tallied_rows(paths):
    """The tallied rows of the listing files at paths, in order. Raises as read_listing."""
    return [row for path in paths for row in read_listing(path) if row.status == TALLIED]


def one_line(text):
    """text with its tabs and line ends turned into spaces and its ends trimmed, for a field."""
    return " ".join(text.replace("\t", " ").splitlines()).strip()
