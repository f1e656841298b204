"""The output directory of a run: refused before anything runs when it cannot be written, and
held by one run at a time.

The workflow engine locks its working directory, not the output directory, so two runs from
different working directories would write the same files at once. A run holds an exclusive
lock (flock) on LOCK_FILE in the output directory for as long as its process lives; the
kernel lets go of it when the process ends, however it ends, so a killed run leaves nothing
to unlock. The file names the run that holds it, for the message of the one refused.
"""

import datetime
import fcntl
import os
import socket

LOCK_FILE = ".zendrel-run.lock"


class OutputDirectoryError(Exception):
    """An output directory that this run cannot use; the message says why."""


def check_writable(outdir, subdirectories=()):
    """Raises OutputDirectoryError unless this user can make outdir, or write in it and in
    those of its subdirectories (names relative to it) that exist already.
    """
    if os.path.lexists(outdir):
        if not os.path.isdir(outdir):
            raise OutputDirectoryError(f'Output directory "{outdir}" is not a directory')
        what = "write in"
        directories = [outdir] + [os.path.join(outdir, name) for name in subdirectories]
    else:
        what = "make"
        ancestor = os.path.dirname(os.path.abspath(outdir))
        while not os.path.lexists(ancestor):
            ancestor = os.path.dirname(ancestor)
        if not os.path.isdir(ancestor):
            raise OutputDirectoryError(f'Can\'t make output directory "{outdir}": "{ancestor}" is not a directory')
        directories = [ancestor]
    for directory in directories:
        if os.path.isdir(directory) and not os.access(directory, os.W_OK | os.X_OK):
            reason = f'"{directory}" is on a read-only file system' if _read_only(directory) else \
                f'no permission to write in "{directory}"'
            raise OutputDirectoryError(f'Can\'t {what} output directory "{outdir}": {reason}')


def _read_only(directory):
    try:
        return bool(os.statvfs(directory).f_flag & os.ST_RDONLY)
    except OSError:
        return False


def hold(outdir):
    """Takes the output directory's lock for the rest of this process and returns its open
    file, which must stay referenced. Raises OutputDirectoryError, naming the run that holds
    it, when another run does.
    """
    path = os.path.join(outdir, LOCK_FILE)
    try:
        os.makedirs(outdir, exist_ok=True)
        stream = open(path, "a+", encoding="utf-8")
    except OSError as error:
        raise OutputDirectoryError(f'Can\'t write "{error.filename}": {error.strerror}') from None
    try:
        fcntl.flock(stream, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        stream.seek(0)
        holder = stream.read().strip() or "another run"
        stream.close()
        raise OutputDirectoryError(f'Output directory "{outdir}" is in use by another run ({holder}); '
                                   "wait for it to end, or choose another outdir") from None
    except OSError as error:
        stream.close()
        raise OutputDirectoryError(f'Can\'t lock "{path}": {error.strerror}') from None
    stream.truncate(0)
    since = datetime.datetime.now().astimezone().isoformat(timespec="seconds")
    stream.write(f"process {os.getpid()} on {socket.gethostname()}, started {since} in {os.getcwd()}\n")
    stream.flush()
    return stream
