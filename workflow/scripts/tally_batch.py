#!/usr/bin/env python3
"""Runs zendrel over a batch of FASTA files, several at a time, and lists what became of each.

Each file's tallyset goes to TALLYSETS/NAME.tally, written under a temporary name and renamed
into place, so that a failed or interrupted run leaves an earlier tallyset as it was. A file
that zendrel fails on either stops the batch (--on-error fail: status 1, naming the file and
zendrel's message) or is listed as skipped with that message (--on-error skip).
"""

import argparse
import os
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from collection import TALLYSET_SUFFIX, CollectionError, Entry, check_entries  # noqa: E402
from listing import SKIPPED, TALLIED, FileRow, format_listing, one_line  # noqa: E402
from outputs import written  # noqa: E402


class SetUpError(Exception):
    """A failure that is not the input file's: zendrel cannot be started, or the tallyset
    directory cannot be written. It stops the batch whatever --on-error says."""


class Running:
    """A zendrel process at work on one entry."""

    def __init__(self, entry, tallyset, temporary, process):
        self.entry = entry
        self.tallyset = tallyset
        self.temporary = temporary
        self.process = process


def skipped(entry, message):
    return FileRow(entry.name, entry.path, "", SKIPPED, one_line(message))


def start(zendrel, entry, tallyset, number):
    """Starts zendrel on one entry; returns a Running, or a skipped FileRow for a file that is
    not one zendrel should be given.
    """
    try:
        mode = os.stat(entry.path).st_mode
    except OSError:
        mode = None
    if mode is not None and not (stat.S_ISREG(mode) or stat.S_ISDIR(mode)):
        # zendrel would wait on a pipe or read a device to its end; neither is a FASTA file.
        return skipped(entry, f'"{entry.path}" is not a regular file')
    directory = os.path.dirname(tallyset)
    try:
        os.makedirs(directory or ".", exist_ok=True)
    except OSError as error:
        raise SetUpError(f'Can\'t create directory "{error.filename}": {error.strerror}') from None
    # Short, so that a name that fits as a tallyset also fits as a temporary.
    temporary = os.path.join(directory, f".tally-{os.getpid()}-{number}.tmp")
    try:
        process = subprocess.Popen([zendrel, "--in", entry.path, "--out", temporary], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    except OSError as error:
        raise SetUpError(f'Can\'t run "{zendrel}": {error.strerror}') from None
    return Running(entry, tallyset, temporary, process)


def finish(running):
    """The FileRow of a zendrel process that has ended: its tallyset renamed into place, or
    its message. zendrel writes at most a line, which the pipe holds until it is read here."""
    status = running.process.wait()
    output = running.process.stdout.read()
    running.process.stdout.close()
    entry, tallyset = running.entry, running.tallyset
    if status == 0:
        try:
            os.replace(running.temporary, tallyset)
        except OSError as error:
            raise SetUpError(f'Can\'t rename "{running.temporary}" to "{tallyset}": {error.strerror}') from None
        return FileRow(entry.name, entry.path, tallyset, TALLIED, "")
    try:
        os.unlink(running.temporary)
    except FileNotFoundError:
        pass
    message = output.decode("utf-8", "replace").strip().replace(running.temporary, tallyset)
    if status < 0:
        message = f"zendrel was ended by signal {-status}. {message}"
    return skipped(entry, message or f"zendrel ended with status {status}")


def tally_batch(entries, tallysets, listing, threads=1, on_error="fail", zendrel="zendrel"):
    """Tallies entries with up to threads zendrel processes at a time and writes the listing.

    Returns 0, or 1 when a file failed in fail mode (having named it on standard error, and
    having started no file after it) or the set-up failed.
    """
    # Processes rather than threads: a tally of a small file takes about as long as starting
    # zendrel, which threads of one interpreter would do one at a time.
    rows = {}
    failures = []
    running = {}
    waiting = list(reversed(entries))
    try:
        while waiting or running:
            while waiting and len(running) < max(1, threads) and not failures:
                entry = waiting.pop()
                started = start(zendrel, entry, os.path.join(tallysets, entry.name + TALLYSET_SUFFIX), len(waiting))
                if isinstance(started, FileRow):
                    rows[entry.name] = started
                    if on_error == "fail":
                        failures.append(started)
                else:
                    running[started.process.pid] = started
            if not running:
                break
            ended = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOWAIT)
            row = finish(running.pop(ended.si_pid))
            rows[row.name] = row
            if row.status == SKIPPED and on_error == "fail":
                failures.append(row)
    except SetUpError as error:
        for other in running.values():
            other.process.wait()
            other.process.stdout.close()
            try:
                os.unlink(other.temporary)
            except FileNotFoundError:
                pass
        print(error, file=sys.stderr)
        return 1
    for row in failures:
        print(f'zendrel failed on "{row.name}": {row.message}', file=sys.stderr)
    if failures:
        return 1
    return 0 if written(listing, format_listing(rows[entry.name] for entry in entries), what="file listing ") else 1


def read_entries(stream, source):
    """Entries from "NAME<TAB>PATH" lines, as collection.py prints them."""
    entries = []
    for number, line in enumerate(stream.read().splitlines(), start=1):
        fields = line.split("\t")
        if len(fields) != 2 or not all(fields):
            raise CollectionError(f'"{source}", line {number}: expected NAME<TAB>PATH')
        entries.append(Entry(*fields))
    return entries


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("files", metavar="FILES", help='"NAME<TAB>PATH" lines, one per file ("-" for standard input)')
    parser.add_argument("--tallysets", required=True, metavar="DIR", help="directory for NAME.tally files")
    parser.add_argument("--listing", required=True, metavar="TSV", help="file listing to write")
    parser.add_argument("--threads", type=int, default=1, metavar="N", help="files tallied at a time (1)")
    parser.add_argument("--on-error", choices=("fail", "skip"), default="fail", help="what a bad file does (fail)")
    parser.add_argument("--zendrel", default="zendrel", metavar="PATH", help="the zendrel to run (from PATH)")
    arguments = parser.parse_args(argv)
    try:
        if arguments.files == "-":
            entries = read_entries(sys.stdin, "standard input")
        else:
            with open(arguments.files, encoding="utf-8") as stream:
                entries = read_entries(stream, arguments.files)
        check_entries(entries)
    except OSError as error:
        print(f'Can\'t read "{arguments.files}": {error.strerror}', file=sys.stderr)
        return 1
    except CollectionError as error:
        print(error, file=sys.stderr)
        return 1
    return tally_batch(entries, arguments.tallysets, arguments.listing, arguments.threads,
                       arguments.on_error, arguments.zendrel)


def run_from_workflow(job):
    return tally_batch([Entry(*pair) for pair in job.params.files], job.params.tallysets, job.output[0],
                       job.threads, job.params.on_error)


if __name__ == "__main__":
    # Run by the workflow engine's script directive, which defines the job as "snakemake".
    if "snakemake" in globals():
        sys.exit(run_from_workflow(globals()["snakemake"]))
    sys.exit(main())
