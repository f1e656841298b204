"""The file listing: a TSV with one row per input file saying what became of it.

Columns: name (the path relative to the input directory, or the sample name), path (the file
as zendrel was given it), tallyset (where its tallyset was written; empty for a skipped file),
status ("tallied" or "skipped") and message (zendrel's message for a skipped file, empty otherwise). Names and paths
hold no tab or line end: the collection is checked for that before anything runs.
"""

from typing import NamedTuple

COLUMNS = ("name", "path", "tallyset", "status", "message")
TALLIED = "tallied"
SKIPPED = "skipped"


class FileRow(NamedTuple):
    name: str
    path: str
    tallyset: str
    status: str
    message: str


class ListingError(Exception):
    """A listing that does not have the columns above."""


def format_listing(rows):
    """The bytes of a listing file for the rows, header first."""
    lines = ["\t".join(COLUMNS)]
    lines.extend("\t".join(row) for row in rows)
    return ("\n".join(lines) + "\n").encode("utf-8")


def read_listing(path):
    """The rows of the listing file at path. Raises ListingError or OSError."""
    with open(path, encoding="utf-8", newline="\n") as stream:
        lines = stream.read().split("\n")
    if lines[-1] == "":
        lines.pop()
    if not lines or lines[0] != "\t".join(COLUMNS):
        raise ListingError(f'"{path}" is not a file listing: its header is not ' + " ".join(COLUMNS))
    rows = []
    for number, line in enumerate(lines[1:], start=2):
        fields = line.split("\t")
        if len(fields) != len(COLUMNS) or fields[3] not in (TALLIED, SKIPPED):
            raise ListingError(f'"{path}", line {number}: not a row of a file listing')
        rows.append(FileRow(*fields))
    return rows


def tallied_rows(paths):
    """The tallied rows of the listing files at paths, in order. Raises as read_listing."""
    return [row for path in paths for row in read_listing(path) if row.status == TALLIED]


def one_line(text):
    """text with its tabs and line ends turned into spaces and its ends trimmed, for a field."""
    return " ".join(text.replace("\t", " ").splitlines()).strip()
