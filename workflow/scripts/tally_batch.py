#!/usr/bin/env python3
"""Runs zendrel over a batch of FASTA files, several at a time, and lists what became of each.

Each file's tallyset goes to TALLYSETS/NAME.tally, written under a temporary name and renamed
into place, so that a failed or interrupted run leaves an earlier tallyset as it was.

A file is the input's fault only when zendrel says so: it ends with status 1 and its one
message is that it can't open or can't read that very file (or the file is not a regular
file, which zendrel is not given). Such a file either stops the batch (--on-error fail:
status 1, naming the file and zendrel's message) or is listed as skipped with that message
(--on-error skip). Anything else, whatever --on-error says, stops the batch and names the
cause: a zendrel that cannot start or is killed, a tallyset it cannot create or write, any
other status or message.
"""

import argparse
import os
import stat
import subprocess
import sys
from typing import NamedTuple

from collection import TALLYSET_SUFFIX, CollectionError, Entry, check_entries, read_entries
from listing import SKIPPED, TALLIED, FileRow, format_listing, one_line
from outputs import remove_quietly, temporary_beside, written

# zendrel's messages about its input file, the only failures that are the file's own.
INPUT_MESSAGES = ('Can\'t open input FASTA file "{}"', 'Can\'t read input FASTA file "{}"')


class ToolFailure(Exception):
    """A failure that is not the input file's: it stops the batch whatever --on-error says."""


class Running(NamedTuple):
    """A zendrel process at work on one entry."""

    entry: Entry
    tallyset: str
    temporary: str
    process: subprocess.Popen


def skipped(entry, message):
    return FileRow(entry.name, entry.path, "", SKIPPED, one_line(message))


def start(zendrel, entry, tallyset):
    """Starts zendrel on one entry; returns a Running, or a skipped FileRow for a file that is
    not one zendrel should be given. Raises ToolFailure.
    """
    try:
        mode = os.stat(entry.path).st_mode
    except OSError:
        mode = None
    if mode is not None and not (stat.S_ISREG(mode) or stat.S_ISDIR(mode)):
        # zendrel would wait on a pipe or read a device to its end; neither is a FASTA file.
        return skipped(entry, f'"{entry.path}" is not a regular file')
    try:
        # Short, so that a name that fits as a tallyset also fits as a temporary.
        temporary = temporary_beside(tallyset, prefix=".tally-")
    except OSError as error:
        raise ToolFailure(f'Can\'t write a tallyset beside "{tallyset}": {error.strerror}') from None
    try:
        process = subprocess.Popen([zendrel, "--in", entry.path, "--out", temporary], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    except OSError as error:
        remove_quietly(temporary)
        raise ToolFailure(f'Can\'t run "{zendrel}": {error.strerror}') from None
    return Running(entry, tallyset, temporary, process)


def finish(running):
    """The FileRow of a zendrel process that has ended: tallied, its tallyset renamed into
    place, or skipped for a fault of the file. Raises ToolFailure. zendrel writes at most a
    line, which the pipe holds until it is read here.
    """
    status = running.process.wait()
    output = running.process.stdout.read()
    running.process.stdout.close()
    entry, tallyset = running.entry, running.tallyset
    if status == 0:
        try:
            os.replace(running.temporary, tallyset)
        except OSError as error:
            remove_quietly(running.temporary)
            raise ToolFailure(f'Can\'t rename "{running.temporary}" to "{tallyset}": {error.strerror}') from None
        return FileRow(entry.name, entry.path, tallyset, TALLIED, "")
    remove_quietly(running.temporary)
    message = output.decode("utf-8", "replace").strip().replace(running.temporary, tallyset)
    if status == 1 and message in (text.format(entry.path) for text in INPUT_MESSAGES):
        return skipped(entry, message)
    cause = f"zendrel was ended by signal {-status}" if status < 0 else f"zendrel ended with status {status}"
    raise ToolFailure(f'zendrel could not tally "{entry.name}", and not for a fault of the file: {cause}'
                      + (f", saying: {one_line(message)}" if message else ", saying nothing"))


def tally_batch(entries, tallysets, listing, threads=1, on_error="fail", zendrel="zendrel", messages=None):
    """Tallies entries with up to threads zendrel processes at a time and writes the listing.

    Returns 0, or 1 when a file failed in fail mode or the tool failed (having said why on
    messages, standard error if not given, and having started no file after the failure).
    """
    messages = messages or sys.stderr
    # Processes waited for with waitid rather than a pool of threads that each wait on one: a
    # tally of a small file takes about as long as starting zendrel, and such a pool measured
    # slower on batches of small files (the figures are in the README).
    rows = {}
    failures = []
    running = {}
    waiting = list(reversed(entries))
    while waiting or running:
        try:
            while waiting and len(running) < max(1, threads) and not failures:
                entry = waiting.pop()
                started = start(zendrel, entry, os.path.join(tallysets, entry.name + TALLYSET_SUFFIX))
                if isinstance(started, FileRow):
                    rows[entry.name] = started
                    if on_error == "fail":
                        failures.append(f'zendrel failed on "{entry.name}": {started.message}')
                else:
                    running[started.process.pid] = started
            if not running:
                break
            ended = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOWAIT)
            row = finish(running.pop(ended.si_pid))
        except ToolFailure as failure:
            failures.append(str(failure))
            continue
        rows[row.name] = row
        if row.status == SKIPPED and on_error == "fail":
            failures.append(f'zendrel failed on "{row.name}": {row.message}')
    for failure in failures:
        print(failure, file=messages)
    if failures:
        return 1
    return 0 if written(listing, format_listing(rows[entry.name] for entry in entries), what="file listing ",
                        messages=messages) else 1


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("files", metavar="FILES", help='a table of name and path, with the header "name<TAB>path", '
                        'as collection.py prints it ("-" for standard input)')
    parser.add_argument("--tallysets", required=True, metavar="DIR", help="directory for NAME.tally files")
    parser.add_argument("--listing", required=True, metavar="TSV", help="file listing to write")
    parser.add_argument("--threads", type=int, default=1, metavar="N", help="files tallied at a time (1)")
    parser.add_argument("--on-error", choices=("fail", "skip"), default="fail", help="what a bad file does (fail)")
    parser.add_argument("--zendrel", default="zendrel", metavar="PATH", help="the zendrel to run (from PATH)")
    arguments = parser.parse_args(argv)
    source = "standard input" if arguments.files == "-" else arguments.files
    try:
        entries = read_entries(arguments.files)
        check_entries(entries)
    except OSError as error:
        print(f'Can\'t read "{source}": {error.strerror}', file=sys.stderr)
        return 1
    except UnicodeDecodeError:
        print(f'"{source}" is not UTF-8 text', file=sys.stderr)
        return 1
    except CollectionError as error:
        print(error, file=sys.stderr)
        return 1
    return tally_batch(entries, arguments.tallysets, arguments.listing, arguments.threads,
                       arguments.on_error, arguments.zendrel)


def run_from_workflow(job):
    # The engine's script interface, since the batch's files can be more than a command line
    # holds. Messages go to the job's log, where the run's failure handler finds them.
    with open(job.log[0], "w", encoding="utf-8") as log:
        return tally_batch([Entry(*pair) for pair in job.params.files], job.params.tallysets, job.output[0],
                           job.threads, job.params.on_error, messages=log)


if __name__ == "__main__":
    # Run by the workflow engine's script directive, which defines the job as "snakemake".
    if "snakemake" in globals():
        sys.exit(run_from_workflow(globals()["snakemake"]))
    sys.exit(main())
