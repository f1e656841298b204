"""Show that the output directory is the run's own: one that cannot be written is refused
before anything runs, with a message and no traceback; a second run on it, from another
working directory, is refused while the first runs, naming the first, which finishes
untouched; and after a hard kill of a run, the engine's --unlock and --rerun-incomplete are
all a re-run needs, leaving no unfinished file of the killed run behind.
"""

import os
import pwd
import signal
import subprocess
import time

import pytest

from conftest import SNAKEFILE, environment, read_tsv, require_tools, run_as_user, run_workflow, tally_of, write

require_tools("snakemake", "multiqc")


def slow_zendrel(directory, zendrel, seconds):
    """A zendrel that waits after its tally before it ends, so that a run can be caught in the
    middle, with a tallyset written under its temporary name."""
    path = os.path.join(directory, "slow", "zendrel")
    write(path, f'#!/bin/sh\n"{zendrel}" "$@" || exit\nsleep {seconds}\n'.encode(), mode=0o755)
    return path


def make_collection(root, files):
    names = [f"d{number % 3}/f{number}.fa" for number in range(files)]
    for number, name in enumerate(names):
        write(os.path.join(root, name), b">r\n" + b"ACGT" * (number + 1) + b"\n")
    return names


def wait_for(condition, what, seconds=60):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            pytest.fail(f"waited {seconds} s for {what}")
        time.sleep(0.1)


def hidden_files(directory):
    """The hidden files under directory other than the lock and the engine's time stamps."""
    return [os.path.join(root, name) for root, _, names in os.walk(directory) for name in names
            if name.startswith(".") and name not in (".zendrel-run.lock", ".snakemake_timestamp")]


@pytest.mark.parametrize("unwritable", ["out", "out/tallysets"])
def test_an_unwritable_output_directory_is_refused_before_anything_runs(work, zendrel, unwritable):
    write(os.path.join(work, "in", "x.fa"), b">r\nACGT\n")
    os.makedirs(os.path.join(work, "out", "tallysets"))
    if os.geteuid() == 0:
        nobody = pwd.getpwnam("nobody")
        for directory in ("out", "out/tallysets"):
            os.chown(os.path.join(work, directory), nobody.pw_uid, nobody.pw_gid)
    os.chmod(os.path.join(work, unwritable), 0o555)
    try:
        result = run_as_user(zendrel, work, "input=in", "outdir=out")
    finally:
        os.chmod(os.path.join(work, unwritable), 0o755)
    assert result.returncode == 1
    assert f'Can\'t write in output directory "out": no permission to write in "{unwritable}"' in result.stdout, \
        result.stdout
    assert "Traceback" not in result.stdout
    assert sorted(os.listdir(os.path.join(work, "out"))) == ["tallysets"]


def test_a_second_run_on_the_same_output_is_refused_while_the_first_runs(tmp_path, zendrel):
    names = make_collection(str(tmp_path / "in"), 6)
    out = tmp_path / "shared" / "out"
    config = [f"input={tmp_path / 'in'}", f"outdir={out}", "batch_size=2", "threads=1"]
    (tmp_path / "first").mkdir()
    (tmp_path / "second").mkdir()
    slow = slow_zendrel(str(tmp_path), zendrel, 2)
    first = subprocess.Popen(["snakemake", "-s", SNAKEFILE, "--cores", "2", "--config", *config],
                             cwd=tmp_path / "first", env=environment(slow), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
    try:
        wait_for(lambda: (out / "logs" / "tally_batch").is_dir(), "the first run's batch jobs")
        second = run_workflow(zendrel, tmp_path / "second", "--cores", "2", config=config)
        assert second.returncode == 1
        assert (f'Output directory "{out}" is in use by another run (process {first.pid} on ') in second.stdout, \
            second.stdout
        assert "rule tally_batch:" not in second.stdout
    finally:
        output, _ = first.communicate(timeout=300)
    assert first.returncode == 0, output
    rows = read_tsv(out / "files.tsv")
    assert sorted(row["name"] for row in rows) == sorted(names)
    for name in names:
        assert (out / "tallysets" / (name + ".tally")).read_bytes() == tally_of(zendrel, str(tmp_path / "in" / name),
                                                                               tmp_path), name


def test_after_a_hard_kill_unlock_and_rerun_incomplete_are_all_a_rerun_needs(tmp_path, zendrel):
    names = make_collection(str(tmp_path / "in"), 12)
    config = ["input=in", "outdir=out", "batch_size=3", "threads=1"]
    slow = slow_zendrel(str(tmp_path), zendrel, 5)
    killed = subprocess.Popen(["snakemake", "-s", SNAKEFILE, "--cores", "4", "--config", *config], cwd=tmp_path,
                              env=environment(slow), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    try:
        wait_for(lambda: hidden_files(tmp_path / "out" / "tallysets"), "a tallyset under its temporary name")
    finally:
        # The whole session, as when the machine or the cluster's allocation goes.
        os.killpg(killed.pid, signal.SIGKILL)
        killed.wait()
    assert hidden_files(tmp_path / "out" / "tallysets"), "the kill left no unfinished tallyset to test with"

    locked = run_workflow(zendrel, tmp_path, "--cores", "4", config=config)
    assert locked.returncode != 0 and "--unlock" in locked.stdout, locked.stdout
    unlocked = run_workflow(zendrel, tmp_path, "--cores", "4", "--unlock", config=config)
    assert unlocked.returncode == 0, unlocked.stdout
    again = run_workflow(zendrel, tmp_path, "--cores", "4", "--rerun-incomplete", config=config)
    assert again.returncode == 0, again.stdout
    assert hidden_files(tmp_path / "out") == []
    assert "unfinished files of an interrupted run" in again.stdout
    assert sorted(row["name"] for row in read_tsv(tmp_path / "out" / "files.tsv")) == sorted(names)
    for name in names:
        written = (tmp_path / "out" / "tallysets" / (name + ".tally")).read_bytes()
        assert written == tally_of(zendrel, str(tmp_path / "in" / name), tmp_path), name
