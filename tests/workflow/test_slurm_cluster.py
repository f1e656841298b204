"""Show that the workflow runs on a real SLURM cluster through its profile, started here as a
single node (slurm_cluster.sh): over a few thousand files in several batches every job goes
through sbatch, with the account and partition of the settings, and ends COMPLETED in sacct,
and the outputs equal a local run's; a damaged file in fail mode fails the run, which names it
and gives zendrel's message; in skip mode the run finishes and lists it as the local run does;
and a batch job cancelled with scancel fails the run, naming the job, after which a re-run
finishes and redoes only what the cancelled job had not done. Every daemon of the cluster is
stopped at the end, whether the tests passed or not.
"""

import filecmp
import gzip
import os
import pathlib
import random
import re
import shutil
import subprocess
import tempfile
import time

import pytest

from conftest import (SNAKEFILE, WORKFLOW, environment, job_counts, read_tsv, require_tools, run_workflow,
                      write)

require_tools("snakemake", "multiqc")

CLUSTER_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slurm_cluster.sh")
PROFILE = os.path.join(WORKFLOW, "profiles", "slurm")
SUBMITTED = re.compile(r"has been submitted with SLURM jobid (\d+)")
# How snakemake announces a job it hands to the cluster; those it runs itself are "localrule".
CLUSTER_JOB = re.compile(r"^rule \w+:$", re.MULTILINE)
SEED = 20140520


@pytest.fixture(scope="module")
def cluster(zendrel):
    """The environment of a client of a cluster started for these tests, stopped after them."""
    if os.geteuid() != 0:
        pytest.skip("missing tools: root, which the test cluster's daemons run as")
    # A directory of its own, which no other test run's clean-up can reach.
    directory = pathlib.Path(tempfile.mkdtemp(prefix="zendrel-slurm-"))
    started = subprocess.run(["bash", CLUSTER_SCRIPT, "start", str(directory)], capture_output=True, text=True,
                             check=False)
    try:
        if "missing tools:" in started.stderr:
            pytest.skip(started.stderr.strip())
        assert started.returncode == 0, started.stdout + started.stderr
        env = environment(zendrel)
        env.update(SLURM_CONF=str(directory / "etc" / "slurm.conf"), USER="root")
        yield env
    finally:
        pids = {}
        for pid_file in (directory / "run").glob("*.pid"):
            pids[pid_file.stem] = int(pid_file.read_text())
        stopped = subprocess.run(["bash", CLUSTER_SCRIPT, "stop", str(directory)], capture_output=True, text=True,
                                 check=False)
        alive = [name for name, pid in pids.items() if _alive(pid)]
        assert stopped.returncode == 0 and not alive, f"still running: {alive}; {stopped.stderr}"
        shutil.rmtree(directory, ignore_errors=True)


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def make_collection(root, files, damaged=()):
    """files small FASTA files under root, in directories of 100, every third gzipped; the
    names in damaged get a gzip stream cut short. Returns the names."""
    rng = random.Random(SEED)
    names = []
    for number in range(files):
        name = f"set{number // 100:02d}/f{number:04d}.fa" + (".gz" if number % 3 == 0 else "")
        data = "".join(f">r{record}\n" + "".join(rng.choice("ACGTNacgt") for _ in range(rng.randint(20, 300))) + "\n"
                       for record in range(rng.randint(1, 3))).encode()
        if name.endswith(".gz"):
            data = gzip.compress(data, mtime=0)
        write(os.path.join(root, name), data)
        names.append(name)
    for name in damaged:
        data = gzip.compress(b">r\n" + bytes(rng.choice(b"ACGT") for _ in range(50_000)) + b"\n", mtime=0)
        write(os.path.join(root, name), data[: len(data) // 2])
        names.append(name)
    return sorted(names)


def cluster_run(env, directory, *config, arguments=()):
    os.makedirs(directory, exist_ok=True)
    return run_workflow(None, directory, "--profile", PROFILE, *arguments, config=config, env=env)


def local_run(zendrel, directory, *config):
    os.makedirs(directory, exist_ok=True)
    return run_workflow(zendrel, directory, "--cores", "4", config=config)


def sacct(env, job_ids):
    """{job id: (state, account, partition)} of the jobs, from the accounting database."""
    listed = subprocess.run(["sacct", "-X", "-n", "-P", "--format=JobID,State,Account,Partition",
                             "-j", ",".join(job_ids)], env=env, capture_output=True, text=True, check=True).stdout
    return {line.split("|")[0]: tuple(line.split("|")[1:]) for line in listed.splitlines() if line}


def same_outputs(first, second):
    """Differences between the outputs of two runs of one collection."""
    problems = [name for name in ("total.tally", "composition.tsv", "skipped.tsv", "files.tsv")
                if not filecmp.cmp(first / name, second / name, shallow=False)]
    for directory in ("tallysets", "report/custom_content"):
        comparison = filecmp.dircmp(first / directory, second / directory)
        pending = [comparison]
        while pending:
            current = pending.pop()
            _, mismatch, errors = filecmp.cmpfiles(current.left, current.right, current.common_files, shallow=False)
            problems += current.left_only + current.right_only + mismatch + errors
            pending += current.subdirs.values()
    return problems


def test_a_collection_on_the_cluster_equals_the_local_run(cluster, zendrel, tmp_path):
    make_collection(str(tmp_path / "in"), 3000)
    config = [f"input={tmp_path / 'in'}", "outdir=out", "batch_size=500", "slurm_account=zendrel",
              "slurm_partition=debug"]
    local = local_run(zendrel, tmp_path / "local", *config)
    assert local.returncode == 0, local.stdout
    remote = cluster_run(cluster, tmp_path / "cluster", *config)
    assert remote.returncode == 0, remote.stdout
    counts = job_counts(remote.stdout)
    assert counts["tally_batch"] == 6
    submitted = SUBMITTED.findall(remote.stdout)
    assert len(submitted) == len(CLUSTER_JOB.findall(remote.stdout)) == counts["tally_batch"] + counts["report"]
    jobs = sacct(cluster, submitted)
    assert set(jobs) == set(submitted)
    assert set(jobs.values()) == {("COMPLETED", "zendrel", "debug")}, jobs
    assert same_outputs(tmp_path / "local" / "out", tmp_path / "cluster" / "out") == []


def test_fail_mode_on_the_cluster_names_the_file_and_the_message(cluster, tmp_path):
    make_collection(str(tmp_path / "in"), 20, damaged=["set00/f0007b.fa.gz"])
    result = cluster_run(cluster, tmp_path / "run", f"input={tmp_path / 'in'}", "outdir=out", "batch_size=5")
    assert result.returncode == 1, result.stdout
    assert (f'zendrel failed on "set00/f0007b.fa.gz": Can\'t read input FASTA file '
            f'"{tmp_path / "in" / "set00" / "f0007b.fa.gz"}"') in result.stdout, result.stdout
    assert not (tmp_path / "run" / "out" / "total.tally").exists()


def test_skip_mode_on_the_cluster_lists_the_file_as_a_local_run_does(cluster, zendrel, tmp_path):
    make_collection(str(tmp_path / "in"), 20, damaged=["set00/f0007b.fa.gz"])
    config = [f"input={tmp_path / 'in'}", "outdir=out", "batch_size=5", "on_error=skip"]
    local = local_run(zendrel, tmp_path / "local", *config)
    assert local.returncode == 0, local.stdout
    remote = cluster_run(cluster, tmp_path / "cluster", *config)
    assert remote.returncode == 0, remote.stdout
    skipped = read_tsv(tmp_path / "cluster" / "out" / "skipped.tsv")
    assert [row["name"] for row in skipped] == ["set00/f0007b.fa.gz"]
    assert same_outputs(tmp_path / "local" / "out", tmp_path / "cluster" / "out") == []


def test_a_cancelled_batch_fails_the_run_and_a_rerun_redoes_only_it(cluster, zendrel, tmp_path):
    make_collection(str(tmp_path / "in"), 40)
    # The third batch's files (f0020 to f0029) take long enough to be cancelled in the middle.
    slow = tmp_path / "slow" / "zendrel"
    write(str(slow), f'#!/bin/sh\ncase $2 in *set00/f002*) sleep 2;; esac\nexec "{zendrel}" "$@"\n'.encode(),
          mode=0o755)
    config = [f"input={tmp_path / 'in'}", "outdir=out", "batch_size=10", "threads=1"]
    env = dict(cluster, PATH=f"{slow.parent}{os.pathsep}{cluster['PATH']}")
    run = subprocess.Popen(["snakemake", "-s", SNAKEFILE, "--profile", PROFILE, "--config", *config],
                           cwd=tmp_path, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    output = []
    batch = cancelled = None
    for line in run.stdout:
        output.append(line)
        batch = line.split("batch=")[1].strip() if "wildcards: batch=" in line else batch
        found = SUBMITTED.search(line)
        if found and batch and batch.startswith("00003-"):
            cancelled = found.group(1)
            wait_until_running(env, cancelled, tmp_path / "out" / "logs" / "tally_batch" / f"{batch}.log")
            subprocess.run(["scancel", cancelled], env=env, check=True)
            break
    try:
        rest, _ = run.communicate(timeout=300)
    except subprocess.TimeoutExpired:
        run.kill()
        run.communicate()
        pytest.fail("the run did not end within 5 minutes of its job's cancel")
    output = "".join(output) + rest
    assert cancelled and run.returncode == 1, output
    assert f"SLURM-job '{cancelled}' failed, SLURM status is: 'CANCELLED'" in output
    done = set(os.listdir(tmp_path / "out" / "batches"))
    assert len(done) == 3

    again = cluster_run(cluster, tmp_path, *config)
    assert again.returncode == 0, again.stdout
    assert job_counts(again.stdout)["tally_batch"] == 1
    assert done < set(os.listdir(tmp_path / "out" / "batches"))
    local = local_run(zendrel, tmp_path / "local", *config)
    assert local.returncode == 0, local.stdout
    assert same_outputs(tmp_path / "local" / "out", tmp_path / "out") == []


def wait_until_running(env, job, log):
    """Waits until the job runs its step (its log exists), for up to a minute."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        state = subprocess.run(["sacct", "-X", "-n", "-P", "--format=State", "-j", job], env=env,
                               capture_output=True, text=True, check=False).stdout.strip()
        if state == "RUNNING" and os.path.exists(log):
            return
        time.sleep(0.2)
    pytest.fail(f"job {job} did not start its step within a minute")
