"""Show that a batch job runs zendrel on every file as given, however its name looks, writes
each tallyset whole or not at all, and treats a bad file as the mode says: in skip mode
listed with zendrel's message, in fail mode named on standard error with status 1 and no
listing; that a pipe stops nothing silently; and that a failure that is not the file's own
(zendrel missing, unable to start, killed, unable to write) stops the batch in either mode,
naming the cause, instead of passing for a skipped file.
"""

import os
import subprocess
import sys

import pytest

from conftest import WORKFLOW, read_tsv, tally_of

TALLY_BATCH = os.path.join(WORKFLOW, "scripts", "tally_batch.py")


def run_batch(tmp_path, lines, *options, zendrel=None, timeout=60):
    listing = tmp_path / "listing.tsv"
    command = [sys.executable, TALLY_BATCH, "-", "--tallysets", "tallysets", "--listing", str(listing), *options]
    if zendrel:
        command += ["--zendrel", zendrel]
    table = "name\tpath\n" + "".join(f"{name}\t{path}\n" for name, path in lines)
    result = subprocess.run(command, input=table, text=True,
                            capture_output=True, cwd=tmp_path, timeout=timeout, check=False)
    return result, listing


def test_odd_names_are_tallied_where_they_belong(tmp_path, zendrel):
    names = ["-dash.fa", "two words.fa", "quote'\"s.fa", "$HOME.fa", "sub dir/x.fa.gz"]
    (tmp_path / "sub dir").mkdir()
    for number, name in enumerate(names):
        (tmp_path / name).write_bytes(b">r\n" + b"ACGT" * (number + 1) + b"\n")
    result, listing = run_batch(tmp_path, [(name, name) for name in names], "--threads", "3", zendrel=zendrel)
    assert result.returncode == 0, result.stderr
    rows = read_tsv(listing)
    assert [(row["name"], row["status"], row["message"]) for row in rows] == [(name, "tallied", "") for name in names]
    for name in names:
        written = (tmp_path / "tallysets" / (name + ".tally")).read_bytes()
        assert written == tally_of(zendrel, str(tmp_path / name), tmp_path), name


def test_skip_mode_lists_the_bad_file_and_keeps_its_earlier_tallyset(tmp_path, zendrel):
    (tmp_path / "good.fa").write_bytes(b">r\nAC\n")
    (tmp_path / "bad.fa").mkdir()
    (tmp_path / "tallysets").mkdir()
    (tmp_path / "tallysets" / "bad.fa.tally").write_bytes(b"A 99\n")
    result, listing = run_batch(tmp_path, [("good.fa", "good.fa"), ("bad.fa", "bad.fa"), ("gone.fa", "gone.fa")],
                                "--on-error", "skip", zendrel=zendrel)
    assert result.returncode == 0, result.stderr
    assert [(row["name"], row["status"], row["message"]) for row in read_tsv(listing)] == [
        ("good.fa", "tallied", ""),
        ("bad.fa", "skipped", 'Can\'t read input FASTA file "bad.fa"'),
        ("gone.fa", "skipped", 'Can\'t open input FASTA file "gone.fa"'),
    ]
    assert (tmp_path / "tallysets" / "bad.fa.tally").read_bytes() == b"A 99\n"
    assert sorted(os.listdir(tmp_path / "tallysets")) == ["bad.fa.tally", "good.fa.tally"]


def test_fail_mode_names_the_file_and_writes_no_listing(tmp_path, zendrel):
    (tmp_path / "bad.fa").mkdir()
    result, listing = run_batch(tmp_path, [("bad.fa", "bad.fa")], zendrel=zendrel)
    assert result.returncode == 1
    assert result.stderr == 'zendrel failed on "bad.fa": Can\'t read input FASTA file "bad.fa"\n'
    assert not listing.exists()


def test_a_pipe_is_refused_without_waiting_on_it(tmp_path, zendrel):
    os.mkfifo(tmp_path / "pipe.fa")
    result, listing = run_batch(tmp_path, [("pipe.fa", "pipe.fa")], "--on-error", "skip", zendrel=zendrel, timeout=20)
    assert result.returncode == 0, result.stderr
    assert [(row["status"], row["message"]) for row in read_tsv(listing)] == [
        ("skipped", '"pipe.fa" is not a regular file')]


def test_missing_zendrel_stops_even_skip_mode(tmp_path):
    (tmp_path / "x.fa").write_bytes(b">r\nA\n")
    result, listing = run_batch(tmp_path, [("x.fa", "x.fa")], "--on-error", "skip",
                                zendrel=str(tmp_path / "no-zendrel"))
    assert result.returncode == 1
    assert result.stderr == f'Can\'t run "{tmp_path / "no-zendrel"}": No such file or directory\n'
    assert not listing.exists()


# Stand-ins for a zendrel that fails for a reason that is not the input's (arguments: --in
# PATH --out PATH), and how the batch must name the cause.
TOOL_FAILURES = [
    ("missing shared library",
     'echo "zendrel: error while loading shared libraries: libisal.so.2: cannot open shared object file: '
     'No such file or directory"; exit 127',
     "zendrel ended with status 127, saying: zendrel: error while loading shared libraries: libisal.so.2"),
    ("full disk", 'echo "Can\'t write tallyset file \\"$4\\""; exit 1',
     'zendrel ended with status 1, saying: Can\'t write tallyset file "tallysets/good.fa.tally"'),
    ("output refused", 'echo "Can\'t create tallyset file \\"$4\\""; exit 1',
     'zendrel ended with status 1, saying: Can\'t create tallyset file "tallysets/good.fa.tally"'),
    ("killed", "kill -9 $$", "zendrel was ended by signal 9, saying nothing"),
    ("another status", "exit 3", "zendrel ended with status 3, saying nothing"),
    ("another file's message", 'echo "Can\'t read input FASTA file \\"other.fa\\""; exit 1',
     'zendrel ended with status 1, saying: Can\'t read input FASTA file "other.fa"'),
]


@pytest.mark.parametrize("mode", ["skip", "fail"])
@pytest.mark.parametrize("case, script, cause", TOOL_FAILURES, ids=[case[0] for case in TOOL_FAILURES])
def test_a_failure_of_the_tool_is_no_skipped_file(tmp_path, mode, case, script, cause):
    (tmp_path / "good.fa").write_bytes(b">r\nAC\n")
    stand_in = tmp_path / "zendrel"
    stand_in.write_text(f"#!/bin/sh\n{script}\n")
    stand_in.chmod(0o755)
    result, listing = run_batch(tmp_path, [("good.fa", "good.fa")], "--on-error", mode, zendrel=str(stand_in))
    assert result.returncode == 1, case
    assert result.stderr.startswith(f'zendrel could not tally "good.fa", and not for a fault of the file: {cause}'), \
        result.stderr
    assert not listing.exists()
    assert not (tmp_path / "tallysets" / "good.fa.tally").exists()
    assert os.listdir(tmp_path / "tallysets") == [], "a temporary tallyset was left behind"
