"""Writing output files so that a reader never sees a half-written one.

Every file the workflow writes is first written under a temporary name in the directory it
goes to, a hidden name ending in TEMPORARY_SUFFIX, and then renamed into place. A run that is
killed can leave such a file behind; the next run over the output directory removes them
(remove_temporaries) before it starts.
"""

import os
import sys
import tempfile

TEMPORARY_SUFFIX = ".partial"

# Files made through mkstemp start as 0600; the umask says what the user wants instead.
_UMASK = os.umask(0)
os.umask(_UMASK)


def temporary_beside(path, prefix=None):
    """Creates an empty file with a temporary name in path's directory (made if missing), with
    the permissions a new file would have, and returns its name. The name starts with prefix,
    or with "." and path's own name. Raises OSError.
    """
    directory = os.path.dirname(path) or "."
    os.makedirs(directory, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=directory, suffix=TEMPORARY_SUFFIX,
                                         prefix=prefix or "." + os.path.basename(path) + ".")
    os.close(handle)
    os.chmod(temporary, 0o666 & ~_UMASK)
    return temporary


def remove_quietly(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def write_atomically(path, data):
    """Writes data (bytes) to a temporary file beside path and renames it into place, so that
    path holds either its old content or all of data. Raises OSError.
    """
    temporary = temporary_beside(path)
    try:
        with open(temporary, "wb") as stream:
            stream.write(data)
        os.replace(temporary, path)
    except BaseException:
        remove_quietly(temporary)
        raise


def write_output(path, data):
    """write_atomically, or to standard output when path is None or "-"."""
    if path in (None, "-"):
        sys.stdout.buffer.write(data)
        sys.stdout.buffer.flush()
    else:
        write_atomically(path, data)


def written(path, data, write=write_atomically, what="", messages=None):
    """Writes data to path with write; on failure says so on messages (standard error if not
    given), naming the file as `what` (a kind of file, or nothing) and path, and returns False.
    """
    try:
        write(path, data)
    except OSError as error:
        print(f'Can\'t write {what}"{path}": {error.strerror}', file=messages or sys.stderr)
        return False
    return True


def is_temporary(file_name):
    return file_name.startswith(".") and file_name.endswith(TEMPORARY_SUFFIX)


def remove_temporaries(directory, recursive=False):
    """Removes the temporary files that killed runs left in directory (and its subdirectories,
    if recursive); returns their paths. Must not run while a job of the workflow may be
    writing there.
    """
    removed = []
    for root, directories, files in os.walk(directory):
        for file_name in files:
            if is_temporary(file_name):
                path = os.path.join(root, file_name)
                remove_quietly(path)
                removed.append(path)
        if not recursive:
            directories.clear()
    return removed
