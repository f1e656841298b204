#!/usr/bin/env python3
"""Finds the FASTA files of a collection and splits them into batches.

A collection is either a directory, searched recursively, or a sample sheet. Each file gets a
name, which is where its tallyset goes and how the table and the report call it: its path
relative to the directory, or its sample name. Run alone, prints the collection as a table
of name and path, which tally_batch.py reads.
"""

import argparse
import hashlib
import os
import re
import sys
from typing import NamedTuple

from tsv import format_table, numbered_rows

FASTA_SUFFIXES = (".fa", ".fasta", ".fna", ".faa", ".ffn", ".frn", ".fas", ".mpfa")
COMPRESSION_SUFFIXES = (".gz", ".bgz", ".zst", ".xz", ".bz2")
TALLYSET_SUFFIX = ".tally"
SAMPLE_SHEET_HEADER = ("sample", "path")
# A sample name becomes a file name: no separators, nothing the shell or a listing would read
# as special, not hidden and not taken for an option; the suffix must still fit in 255 bytes.
SAFE_SAMPLE_NAME = re.compile(r"[A-Za-z0-9_][A-Za-z0-9._-]*")
MAX_SAMPLE_NAME = 255 - len(TALLYSET_SUFFIX)
BATCH_ID = re.compile(r"[0-9]+-[0-9a-f]{12}")
ENTRY_COLUMNS = ("name", "path")


class Entry(NamedTuple):
    name: str
    path: str


class Batch(NamedTuple):
    id: str
    entries: tuple


class CollectionError(Exception):
    """A collection that cannot be tallied as given; the message says why and where."""


def is_fasta_name(file_name):
    """Whether a file name ends in a FASTA suffix, alone or followed by a compression suffix.
    Case is ignored: "X.FA.GZ" is as much a FASTA file as "x.fa.gz".
    """
    lowered = file_name.lower()
    for suffix in COMPRESSION_SUFFIXES:
        if lowered.endswith(suffix):
            lowered = lowered[: -len(suffix)]
            break
    return lowered.endswith(FASTA_SUFFIXES)


def find_fasta_files(directory, exclude=None):
    """The FASTA files under directory, named by their relative paths, in order of name.

    Directories are searched, whatever they are named, and links to directories followed,
    each directory once; exclude (a directory, such as the output) is not searched. A file
    inside the directory is named, and given to zendrel, by its path without links, however
    the search reached it, so that its name does not depend on which way in sorts first; a
    file reached through a link to a directory outside is named by the path through the link.
    A directory that cannot be listed is an error, not a gap in the collection.
    """
    if not os.path.isdir(directory):
        raise CollectionError(f'Input directory "{directory}" does not exist or is not a directory')
    excluded = _identity(exclude) if exclude and os.path.isdir(exclude) else None
    seen = {_identity(directory)}
    top = os.path.realpath(directory)
    entries = []

    def refuse(error):
        raise CollectionError(f'Can\'t list directory "{error.filename}": {error.strerror}')

    for root, directories, files in os.walk(directory, onerror=refuse, followlinks=True):
        kept = []
        for child in sorted(directories):
            identity = _identity(os.path.join(root, child))
            if identity is not None and identity != excluded and identity not in seen:
                seen.add(identity)
                kept.append(child)
        directories[:] = kept
        real = os.path.realpath(root)
        inside = real == top or real.startswith(top.rstrip(os.sep) + os.sep)
        for file_name in files:
            if is_fasta_name(file_name):
                if inside:
                    name = os.path.relpath(os.path.join(real, file_name), top)
                    entries.append(Entry(name, os.path.join(directory, name)))
                else:
                    path = os.path.join(root, file_name)
                    entries.append(Entry(os.path.relpath(path, directory), path))
    entries.sort()
    return entries


def _identity(path):
    try:
        status = os.stat(path)
    except OSError:
        return None
    return (status.st_dev, status.st_ino)


def read_sample_sheet(path):
    """The samples of a sample sheet: lines "SAMPLE<TAB>PATH", a first line "sample<TAB>path"
    taken as a header, blank lines ignored. A relative path is taken from the sheet's own
    directory. Sample names must be safe file names and appear once.
    """
    try:
        rows = numbered_rows(path)
    except OSError as error:
        raise CollectionError(f'Can\'t read sample sheet "{path}": {error.strerror}') from None
    except UnicodeDecodeError:
        raise CollectionError(f'Sample sheet "{path}" is not UTF-8 text') from None
    if rows and rows[0][0] == 1 and tuple(rows[0][1]) == SAMPLE_SHEET_HEADER:
        rows = rows[1:]
    base = os.path.dirname(path)
    entries = []
    lines_of = {}
    for number, fields in rows:
        where = f'Sample sheet "{path}", line {number}'
        if len(fields) != 2 or not fields[1]:
            raise CollectionError(f"{where}: expected two tab-separated fields, a sample name and a path")
        sample, sample_path = fields
        if not SAFE_SAMPLE_NAME.fullmatch(sample) or len(sample.encode()) > MAX_SAMPLE_NAME:
            raise CollectionError(
                f'{where}: sample name "{sample}" is not a safe file name (letters, digits, '
                f"'.', '_' and '-', not starting with '.' or '-', at most {MAX_SAMPLE_NAME} bytes)"
            )
        if sample in lines_of:
            raise CollectionError(f'{where}: sample "{sample}" is already named on line {lines_of[sample]}')
        lines_of[sample] = number
        entries.append(Entry(sample, os.path.join(base, sample_path)))
    if not entries:
        raise CollectionError(f'Sample sheet "{path}" names no samples')
    return entries


def read_entries(path):
    """The entries of a table of name and path, as main prints it ("-": standard input)."""
    rows = numbered_rows(path)
    if not rows or tuple(rows[0][1]) != ENTRY_COLUMNS:
        raise CollectionError(f'"{path}" does not start with the header ' + " ".join(ENTRY_COLUMNS))
    entries = []
    for number, fields in rows[1:]:
        if len(fields) != 2 or not all(fields):
            raise CollectionError(f'"{path}", line {number}: expected a name and a path')
        entries.append(Entry(*fields))
    return entries


def check_entries(entries):
    """Raises CollectionError for names and paths that the listing, the table or the tallyset
    directory cannot hold: control characters, text that is not UTF-8, a name given twice, and
    a name whose tallyset would have to be a directory for another name's.
    """
    names = set()
    for entry in entries:
        if entry.name in names:
            raise CollectionError(f'The name "{entry.name}" is given to more than one file')
        names.add(entry.name)
        for what, text in (("name", entry.name), ("path", entry.path)):
            if any(ord(c) < 32 or ord(c) == 127 for c in text):
                raise CollectionError(f"The {what} {text!r} holds a control character (a tab or a line end)")
            try:
                text.encode("utf-8")
            except UnicodeEncodeError:
                raise CollectionError(f"The {what} {text!r} is not valid UTF-8") from None
    tallysets = {entry.name + TALLYSET_SUFFIX: entry.name for entry in entries}
    for entry in entries:
        parent = os.path.dirname(entry.name)
        while parent:
            if parent in tallysets:
                raise CollectionError(
                    f'The tallyset of "{tallysets[parent]}" would be a file at "{parent}", '
                    f'where "{entry.name}" needs a directory for its own'
                )
            parent = os.path.dirname(parent)


def make_batches(entries, batch_size):
    """Splits entries, in their order, into batches of batch_size (the last may be smaller).

    A batch's id is its number and a digest of its names, paths, and the sizes and times of
    change of its files, so that a batch whose files changed gets a new id, and so runs again,
    while the others keep theirs.
    """
    batches = []
    for start in range(0, len(entries), batch_size):
        chunk = tuple(entries[start : start + batch_size])
        digest = hashlib.sha256()
        for entry in chunk:
            digest.update(repr((entry.name, entry.path, _file_state(entry.path))).encode("utf-8"))
        number = start // batch_size + 1
        batches.append(Batch(f"{number:05d}-{digest.hexdigest()[:12]}", chunk))
    return batches


def _file_state(path):
    try:
        status = os.stat(path)
    except OSError:
        return None
    return (status.st_size, status.st_mtime_ns)


def stale_batch_files(directory, current_ids, suffix):
    """The files in directory named after a batch (BATCH_ID and suffix) that is not among
    current_ids: left by runs over the collection as it was before.
    """
    try:
        file_names = os.listdir(directory)
    except FileNotFoundError:
        return []
    return [
        os.path.join(directory, file_name)
        for file_name in sorted(file_names)
        if file_name.endswith(suffix)
        and BATCH_ID.fullmatch(file_name[: -len(suffix)])
        and file_name[: -len(suffix)] not in current_ids
    ]


def collect(input_directory, sample_sheet, exclude=None):
    """The checked entries of the collection: from the sample sheet when one is given, from
    the input directory otherwise. An empty collection is an error.
    """
    if sample_sheet:
        entries = read_sample_sheet(sample_sheet)
    else:
        entries = find_fasta_files(input_directory, exclude)
        if not entries:
            raise CollectionError(
                f'No FASTA files in "{input_directory}" (names ending in '
                + " ".join(FASTA_SUFFIXES)
                + ", each also with "
                + " ".join(COMPRESSION_SUFFIXES)
                + ")"
            )
    check_entries(entries)
    return entries


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--input", metavar="DIR", help="directory searched for FASTA files")
    source.add_argument("--samples", metavar="SHEET", help="sample sheet: SAMPLE<TAB>PATH lines")
    arguments = parser.parse_args(argv)
    try:
        entries = collect(arguments.input, arguments.samples)
    except CollectionError as error:
        print(error, file=sys.stderr)
        return 1
    sys.stdout.buffer.write(format_table(ENTRY_COLUMNS, entries))
    return 0


if __name__ == "__main__":
    sys.exit(main())
