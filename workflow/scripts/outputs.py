"""Writing output files so that a reader never sees a half-written one."""

import os
import sys
import tempfile

# Files made through mkstemp start as 0600; the umask says what the user wants instead.
_UMASK = os.umask(0)
os.umask(_UMASK)


def write_atomically(path, data):
    """Writes data (bytes) to a temporary file beside path and renames it into place, so that
    path holds either its old content or all of data. Raises OSError.
    """
    directory = os.path.dirname(path) or "."
    os.makedirs(directory, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=directory, prefix="." + os.path.basename(path) + ".")
    try:
        with os.fdopen(handle, "wb") as stream:
            stream.write(data)
        os.chmod(temporary, 0o666 & ~_UMASK)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise


def write_output(path, data):
    """write_atomically, or to standard output when path is None or "-"."""
    if path in (None, "-"):
        sys.stdout.buffer.write(data)
        sys.stdout.buffer.flush()
    else:
        write_atomically(path, data)


def written(path, data, write=write_atomically, what=""):
    """Writes data to path with write; on failure says so on standard error, naming the file
    as `what` (a kind of file, or nothing) and path, and returns False.
    """
    try:
        write(path, data)
    except OSError as error:
        print(f'Can\'t write {what}"{path}": {error.strerror}', file=sys.stderr)
        return False
    return True
