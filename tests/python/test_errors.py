"""Show that every failure a user can meet raises the error a Python user expects, naming the
path: the system's errors as OSError's own subclasses, damaged compressed input as
DamagedInputError with its format, in every format, and no tally for either."""

import errno
import os
import pickle
import shutil
import subprocess
import sys

import pytest

import zendrel
from conftest import COMPRESSORS, MISSING_TOOLS, compress, fasta_text


def test_missing_file_is_file_not_found(tmp_path):
    path = tmp_path / "absent.fa"
    with pytest.raises(FileNotFoundError) as raised:
        zendrel.tally(path)
    assert raised.value.filename == path
    assert raised.value.errno == errno.ENOENT


def test_directory_is_a_directory_error(tmp_path):
    with pytest.raises(IsADirectoryError) as raised:
        zendrel.tally(tmp_path)
    assert raised.value.filename == tmp_path


def test_unreadable_file_is_a_permission_error(tmp_path):
    path = tmp_path / "secret.fa"
    path.write_bytes(b">s\nACGT\n")
    path.chmod(0)
    if os.geteuid() != 0:
        with pytest.raises(PermissionError) as raised:
            zendrel.tally(path)
        assert raised.value.filename == path
        return
    # Root reads anything: the same call as an unprivileged user, in a process of its own.
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        pytest.skip(f"{MISSING_TOOLS} setpriv, to run as an unprivileged user")
    tmp_path.chmod(0o755)
    script = ("import sys, zendrel\n"
              "try:\n    zendrel.tally(sys.argv[1])\n"
              "except PermissionError as e:\n    print('PermissionError', e.filename)\n")
    run = subprocess.run([setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                          sys.executable, "-c", script, str(path)],
                         capture_output=True, text=True, env=dict(os.environ))
    if "ModuleNotFoundError" in run.stderr or "Permission denied: '/" in run.stderr:
        pytest.skip("the module under test is not readable by an unprivileged user")
    assert run.stdout == f"PermissionError {path}\n", run.stderr


@pytest.mark.parametrize("fmt", sorted(COMPRESSORS))
def test_damaged_compressed_input_is_a_damaged_input_error(fmt, tmp_path):
    whole = compress(fasta_text(seed=7), fmt)
    damages = {
        "cut short": whole[: len(whole) * 2 // 3],
        "followed by text": whole + b">x\nACGT\n",
    }
    fmt_name = "gzip" if fmt == "bgzf" else fmt
    for what, data in damages.items():
        path = tmp_path / f"damaged.{fmt}"
        path.write_bytes(data)
        with pytest.raises(zendrel.DamagedInputError) as raised:
            zendrel.tally(path)
        assert raised.value.filename == path, what
        assert raised.value.format == fmt_name, what
        assert str(raised.value) == f"{path}: damaged {fmt_name} stream", what
        with pytest.raises(zendrel.DamagedInputError):
            zendrel.tally_bytes(data)



def test_the_modules_errors_are_os_and_value_errors_that_survive_a_process_pool():
    assert issubclass(zendrel.DamagedInputError, OSError)
    assert issubclass(zendrel.MalformedTallysetError, ValueError)
    for error in (zendrel.DamagedInputError("x.gz", "gzip"),
                  zendrel.MalformedTallysetError("x.tally", 3)):
        copy = pickle.loads(pickle.dumps(error))
        assert (type(copy), str(copy), copy.filename) == (type(error), str(error), error.filename)


def test_a_path_with_a_nul_byte_is_refused():
    with pytest.raises(ValueError):
        zendrel.tally("a\0b")


def test_writing_where_no_file_can_be_created_names_the_path(tmp_path):
    tally = zendrel.tally_bytes(b">s\nACGT\n")
    path = tmp_path / "no such directory" / "out.tally"
    with pytest.raises(FileNotFoundError) as raised:
        tally.write(path)
    assert raised.value.filename == path


def test_a_full_disk_is_a_write_error():
    if not os.path.exists("/dev/full"):
        pytest.skip(f"{MISSING_TOOLS} /dev/full")
    with pytest.raises(OSError) as raised:
        zendrel.tally_bytes(b">s\nACGT\n").write("/dev/full")
    assert raised.value.errno == errno.ENOSPC
    assert raised.value.filename == "/dev/full"
