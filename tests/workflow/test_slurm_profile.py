"""Show that the SLURM profile plans a run on a machine without SLURM: a dry run makes one
cluster job per batch, not per file, each asking for the batch resources of the settings, and
writes nothing; that the site's account and partition, given as settings, join every cluster
job's resources without displacing the profile's defaults; and that a real run hands each
batch job to sbatch with its threads, memory, time and the default partition.
"""

import os

from conftest import WORKFLOW, job_counts, require_tools, run_workflow

require_tools("snakemake")

PROFILE = os.path.join(WORKFLOW, "profiles", "slurm")


def test_dry_run_plans_one_job_per_batch(tmp_path, zendrel):
    for number in range(130):
        path = tmp_path / "in" / f"d{number % 4}" / f"f{number}.fa"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b">r\nACGT\n")
    result = run_workflow(zendrel, tmp_path, "--profile", PROFILE, "-n",
                          config=["input=in", "outdir=out", "batch_size=25", "batch_mem_mb=3000",
                                  "batch_runtime=45"])
    assert result.returncode == 0, result.stdout
    counts = job_counts(result.stdout)
    assert counts["tally_batch"] == 6, result.stdout
    assert counts["report"] == 1
    batch_jobs = result.stdout.split("rule tally_batch:")[1:]
    assert len(batch_jobs) == 6
    for job in batch_jobs:
        resources = job.split("resources:")[1].splitlines()[0]
        assert "mem_mb=3000" in resources and "runtime=45" in resources, resources
    assert not (tmp_path / "out").exists()


def test_real_run_submits_batch_jobs_with_their_threads_and_resources(tmp_path, zendrel):
    path = tmp_path / "in" / "x.fa"
    path.parent.mkdir()
    path.write_bytes(b">r\nACGT\n")
    tools = tmp_path / "slurm-tools"
    tools.mkdir()
    calls = tmp_path / "sbatch-calls"
    # Stand-ins for a cluster's tools: one default partition, and a submission that is
    # recorded and refused, which ends the run after its first job.
    for name, script in (("sinfo", "echo PARTITION; echo 'main*'"), ("sacct", "exit 0"),
                         ("sbatch", f'printf "%s\\n" "$*" >> "{calls}"; echo refused; exit 1')):
        (tools / name).write_text(f"#!/bin/sh\n{script}\n")
        (tools / name).chmod(0o755)
    env = dict(os.environ, PATH=f"{tools}{os.pathsep}{os.path.dirname(zendrel)}{os.pathsep}{os.environ['PATH']}",
               USER="tester")
    result = run_workflow(zendrel, tmp_path, "--profile", PROFILE, env=env,
                          config=["input=in", "outdir=out", "threads=6", "batch_mem_mb=3000", "batch_runtime=45"])
    assert result.returncode != 0
    assert "SLURM job submission failed" in result.stdout, result.stdout
    (call,) = calls.read_text().splitlines()
    for option in ("-p main", "-t 45", "--mem 3000", "--cpus-per-task=6", "tally_batch:batch=00001-"):
        assert option in call, call


def test_the_site_account_and_partition_join_each_job_resources(tmp_path, zendrel):
    for number in range(3):
        path = tmp_path / "in" / f"x{number}.fa"
        path.parent.mkdir(exist_ok=True)
        path.write_bytes(b">r\nACGT\n")
    result = run_workflow(zendrel, tmp_path, "--profile", PROFILE, "-n",
                          config=["input=in", "outdir=out", "batch_size=2", "slurm_account=lab-7",
                                  "slurm_partition=short,long"])
    assert result.returncode == 0, result.stdout
    jobs = result.stdout.split("\nrule ")[1:]
    assert sorted(job.split(":")[0] for job in jobs) == ["report", "tally_batch", "tally_batch"], result.stdout
    for job in jobs:
        resources = job.split("resources:")[1].splitlines()[0]
        memory, runtime = ("1024", "120") if job.startswith("tally_batch") else ("2048", "60")
        for resource in (f"mem_mb={memory}", f"runtime={runtime}", "slurm_account=lab-7", "slurm_partition=short,long"):
            assert resource in resources, job
