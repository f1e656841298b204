"""Show that a batch job runs zendrel on every file as given, however its name looks, writes
each tallyset whole or not at all, and treats a bad file as the mode says: in skip mode
listed with zendrel's message, in fail mode named on standard error with status 1 and no
listing; and that a pipe or a missing zendrel stops nothing silently.
"""

import os
import subprocess
import sys

from conftest import WORKFLOW, read_tsv, tally_of

TALLY_BATCH = os.path.join(WORKFLOW, "scripts", "tally_batch.py")


def run_batch(tmp_path, lines, *options, zendrel=None, timeout=60):
    listing = tmp_path / "listing.tsv"
    command = [sys.executable, TALLY_BATCH, "-", "--tallysets", "tallysets", "--listing", str(listing), *options]
    if zendrel:
        command += ["--zendrel", zendrel]
    result = subprocess.run(command, input="".join(f"{name}\t{path}\n" for name, path in lines), text=True,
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
