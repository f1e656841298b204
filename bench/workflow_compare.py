#!/usr/bin/env python3
"""Workflow benchmark: the Snakemake workflow against a plain xargs loop over the same files.

Generates a reproducible collection of small FASTA files (fixed seed; half of them gzipped) in
nested directories, then times, interleaved for several repetitions, on the same cores:
  - loop: `find | xargs -0 -P CORES zendrel` writing each tallyset beside its file, then
    workflow/scripts/sum_tallysets.py over all of them;
  - workflow: `snakemake --cores CORES` from nothing to the report, and the same stopped at
    total.tally and composition.tsv, which is the loop's work plus the table;
  - start-up: the whole workflow over a collection of one file, the fixed cost of a run.
  - cluster (with --slurm-conf): the workflow from nothing to the report through
    workflow/profiles/slurm on the SLURM cluster of that slurm.conf, beside the local run;
    printed with its jobs, the profile's status-check setting and each job's start-up (its
    time in sacct less its step's own time, from the step's benchmark file).
Prints the medians and their ratios, then the peak resident memory of each of the workflow's
steps run on their own over the same collection (GNU time's maximum resident set: the largest
process of the step, zendrel included).

With --report-pages N,N,...: for each size instead, one run of the workflow to the report, the
report's size, and the time headless Chromium takes to load it to its DOM (best of --repeat),
beside the time it takes over an empty page (the browser's own start-up).

Usage: bench/workflow_compare.py BUILD_DIR [--files N] [--cores N] [--repeat N] [--data DIR]
                                 [--slurm-conf SLURM_CONF] [--report-pages N,N,...]
"""

import argparse
import csv
import gzip
import os
import random
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import time

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SNAKEFILE = os.path.join(REPOSITORY, "workflow", "Snakefile")
PROFILE = os.path.join(REPOSITORY, "workflow", "profiles", "slurm")
SCRIPTS = os.path.join(REPOSITORY, "workflow", "scripts")
SEED = 20140520


def make_collection(root, files):
    """files small FASTA files under root, in directories of 100; every other one gzipped."""
    marker = os.path.join(root, f".complete-{files}")
    if os.path.exists(marker):
        return
    shutil.rmtree(root, ignore_errors=True)
    rng = random.Random(SEED)
    for number in range(files):
        directory = os.path.join(root, f"set{number // 1000:02d}", f"part{number // 100 % 10}")
        os.makedirs(directory, exist_ok=True)
        alphabet = rng.choice(["ACGT", "ACGTacgtN", "ACDEFGHIKLMNPQRSTVWY"])
        records = []
        for record in range(rng.randint(1, 6)):
            length = rng.randint(60, 600)
            sequence = "".join(rng.choice(alphabet) for _ in range(length))
            lines = "\n".join(sequence[i : i + 60] for i in range(0, length, 60))
            records.append(f">seq{record} sample {number}\n{lines}\n")
        data = "".join(records).encode("ascii")
        if number % 2:
            with open(os.path.join(directory, f"f{number:05d}.fa.gz"), "wb") as stream:
                stream.write(gzip.compress(data, compresslevel=6, mtime=0))
        else:
            with open(os.path.join(directory, f"f{number:05d}.fa"), "wb") as stream:
                stream.write(data)
    open(marker, "w").close()


def fasta_files(root):
    return sorted(
        os.path.join(directory, name)
        for directory, _, names in os.walk(root)
        for name in names
        if name.endswith((".fa", ".fa.gz"))
    )


def timed(argv, env, cwd=None):
    start = time.perf_counter()
    subprocess.run(argv, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def peak_kib(argv, env, scratch, cwd=None):
    """The largest resident set of argv's processes, in KiB, as GNU time reports it."""
    report = os.path.join(scratch, "time.out")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + argv, env=env, cwd=cwd,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(report) as stream:
        return int(stream.read().split()[-1])


def loop(data, cores, env, scratch):
    """The plain loop: zendrel per file with xargs, then one sum of all tallysets."""
    for path in fasta_files(data):
        if os.path.exists(path + ".tally"):
            os.remove(path + ".tally")
    start = time.perf_counter()
    subprocess.run(
        f"find {shlex.quote(data)} -type f \\( -name '*.fa' -o -name '*.fa.gz' \\) -print0"
        f" | xargs -0 -P {cores} -I{{}} zendrel --in {{}} --out {{}}.tally",
        shell=True, env=env, check=True)
    tallysets = [path + ".tally" for path in fasta_files(data)]
    subprocess.run([sys.executable, os.path.join(SCRIPTS, "sum_tallysets.py"), "--out",
                    os.path.join(scratch, "loop-total.tally")] + tallysets, env=env, check=True)
    return time.perf_counter() - start


def workflow(data, outdir, cores, env, work, targets=()):
    shutil.rmtree(outdir, ignore_errors=True)
    shutil.rmtree(os.path.join(work, ".snakemake"), ignore_errors=True)
    return timed(["snakemake", "-s", SNAKEFILE, "--cores", str(cores), *targets, "--config", f"input={data}",
                  f"outdir={outdir}"], env, cwd=work)


def cluster_run(data, work, env):
    """The cluster's run from nothing to the report: (wall time, its SLURM job ids, output)."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    start = time.perf_counter()
    done = subprocess.run(["snakemake", "-s", SNAKEFILE, "--profile", PROFILE, "--config", f"input={data}",
                           "outdir=results"], env=env, cwd=work, capture_output=True, text=True, check=False)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("the cluster run failed:\n" + done.stdout + done.stderr)
    return elapsed, re.findall(r"has been submitted with SLURM jobid (\d+)", done.stdout + done.stderr)


def job_start_ups(work, job_ids, env):
    """{job id: (step, seconds in sacct less the step's own time)} of a cluster run's jobs."""
    listed = subprocess.run(["sacct", "-X", "-n", "-P", "--format=JobID,JobName,ElapsedRaw,State", "-j",
                             ",".join(job_ids)], env=env, capture_output=True, text=True, check=True).stdout
    start_ups = {}
    for line in listed.splitlines():
        job, name, elapsed, state = line.split("|")
        if state != "COMPLETED":
            sys.exit(f"SLURM job {job} ended {state}")
        log = os.path.join(work, ".snakemake", "slurm_logs")
        rule = next(folder[len("rule_"):] for folder in os.listdir(log)
                    if os.path.exists(os.path.join(log, folder, f"{job}.log")))
        with open(os.path.join(log, f"rule_{rule}", f"{job}.log")) as stream:
            batch = re.search(r"wildcards: batch=(\S+)", stream.read())
        benchmark = os.path.join(work, "results", "benchmarks", rule, f"{batch.group(1)}.tsv") if batch else \
            os.path.join(work, "results", "benchmarks", f"{rule}.tsv")
        with open(benchmark) as stream:
            step = float(next(csv.DictReader(stream, delimiter="\t"))["s"])
        start_ups[job] = (rule, int(elapsed) - step)
    return start_ups


def browser_load(page, profile):
    """Seconds headless Chromium takes from its start to the DOM of the page loaded, offline."""
    command = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--host-resolver-rules=MAP * ~NOTFOUND", f"--user-data-dir={profile}", "--dump-dom", f"file://{page}"]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    return timed(command, None)


def step_seconds(outdir, step):
    with open(os.path.join(outdir, "benchmarks", f"{step}.tsv")) as stream:
        return float(next(csv.DictReader(stream, delimiter="\t"))["s"])


def report_pages(sizes, base, cores, repeat, env):
    """For each size: the run to the report, its page's size and the browser's load of it."""
    work = os.path.join(base, "pages")
    os.makedirs(work, exist_ok=True)
    empty = os.path.join(work, "empty.html")
    with open(empty, "w") as stream:
        stream.write("<!DOCTYPE html><title>empty</title>\n")
    profile = os.path.join(work, "profile")
    print(f"empty page: load {min(browser_load(empty, profile) for _ in range(repeat)):.2f} s (the browser's start-up)")
    print("files     run  report_files  multiqc   page size   load (best of %d)" % repeat, flush=True)
    for files in sizes:
        data = os.path.join(base, f"collection-{files}")
        make_collection(data, files)
        outdir = os.path.join(work, f"results-{files}")
        run = workflow(data, outdir, cores, env, work)
        page = os.path.join(outdir, "report", "multiqc_report.html")
        load = min(browser_load(page, profile) for _ in range(repeat))
        print(f"{files:>7,} {run:6.1f} s {step_seconds(outdir, 'report_files'):8.1f} s {step_seconds(outdir, 'report'):8.1f} s"
              f" {os.path.getsize(page) / 1e6:8.2f} MB {load:8.2f} s", flush=True)


def profile_setting(name):
    with open(os.path.join(PROFILE, "config.yaml")) as stream:
        for line in stream:
            if line.startswith(name + ":"):
                return line.split(":", 1)[1].strip()
    return "(the default)"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build directory holding zendrel")
    parser.add_argument("--files", type=int, default=10_000)
    parser.add_argument("--cores", type=int, default=8)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--data", help="where the collection goes (BUILD_DIR/bench-data/workflow)")
    parser.add_argument("--slurm-conf", help="also run through the SLURM profile on the cluster of this slurm.conf")
    parser.add_argument("--report-pages", metavar="N,N,...",
                        help="instead, the report's size and load time at each of these collection sizes")
    arguments = parser.parse_args()

    build = os.path.abspath(arguments.build)
    base = os.path.abspath(arguments.data or os.path.join(build, "bench-data", "workflow"))
    data = os.path.join(base, f"collection-{arguments.files}")
    single = os.path.join(base, "collection-1")
    work = os.path.join(base, "work")
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, PATH=build + os.pathsep + os.environ["PATH"])
    if arguments.report_pages:
        report_pages([int(size) for size in arguments.report_pages.split(",")], base, arguments.cores,
                     arguments.repeat, env)
        return
    make_collection(data, arguments.files)
    make_collection(single, 1)
    outdir = os.path.join(work, "results")
    cores = arguments.cores

    times = {"loop": [], "workflow": [], "workflow to sum and table": [], "start-up (1 file)": []}
    cluster_env = dict(env, SLURM_CONF=os.path.abspath(arguments.slurm_conf),
                       USER=os.environ.get("USER") or subprocess.run(["id", "-un"], capture_output=True, text=True,
                                                                     check=True).stdout.strip()) \
        if arguments.slurm_conf else None
    cluster_work = os.path.join(work, "cluster")
    start_ups = {}
    if cluster_env:
        times["cluster, to the report"] = []
    for repetition in range(arguments.repeat):
        times["loop"].append(loop(data, cores, env, work))
        times["workflow"].append(workflow(data, outdir, cores, env, work))
        times["workflow to sum and table"].append(
            workflow(data, outdir, cores, env, work, [f"{outdir}/total.tally", f"{outdir}/composition.tsv"]))
        times["start-up (1 file)"].append(workflow(single, os.path.join(work, "single"), cores, env, work))
        if cluster_env:
            elapsed, job_ids = cluster_run(data, cluster_work, cluster_env)
            times["cluster, to the report"].append(elapsed)
            start_ups.update(job_start_ups(cluster_work, job_ids, cluster_env))
        print(f"repetition {repetition + 1}: " + ", ".join(f"{k} {v[-1]:.2f} s" for k, v in times.items()),
              flush=True)

    workflow(data, outdir, cores, env, work)
    with open(os.path.join(work, "loop-total.tally"), "rb") as a, open(os.path.join(outdir, "total.tally"), "rb") as b:
        if a.read() != b.read():
            sys.exit("the loop's sum and the workflow's differ")

    median = {name: statistics.median(values) for name, values in times.items()}
    print(f"\n{arguments.files} files, --cores {cores}, medians of {arguments.repeat} interleaved runs:")
    for name, value in median.items():
        print(f"  {name:28} {value:7.2f} s")
    startup = median["start-up (1 file)"]
    print(f"  workflow / loop: {median['workflow'] / median['loop']:.2f};"
          f" less its start-up: {(median['workflow'] - startup) / median['loop']:.2f}")
    print(f"  workflow to sum and table / loop: {median['workflow to sum and table'] / median['loop']:.2f}")
    if cluster_env:
        by_step = {}
        for step, seconds in start_ups.values():
            by_step.setdefault(step, []).append(seconds)
        print(f"  cluster / workflow: {median['cluster, to the report'] / median['workflow']:.2f};"
              f" {len(start_ups) // arguments.repeat} SLURM jobs a run, all COMPLETED;"
              f" max-status-checks-per-second: {profile_setting('max-status-checks-per-second')}")
        print("  a job's start-up (its time in sacct less its step's), median: " + ", ".join(
            f"{step} {statistics.median(values):.1f} s" for step, values in sorted(by_step.items())))

    listings = sorted(os.listdir(os.path.join(outdir, "batches")))
    plan = subprocess.run([sys.executable, os.path.join(SCRIPTS, "collection.py"), "--input", data],
                          capture_output=True, text=True, check=True, env=env).stdout
    with open(os.path.join(work, "batch.tsv"), "w") as stream:
        stream.write("".join(plan.splitlines(keepends=True)[:501]))
    python = [sys.executable]
    steps = {
        "planning (snakemake -n)": ["snakemake", "-s", SNAKEFILE, "-n", "--cores", str(cores), "--config",
                                    f"input={data}", f"outdir={outdir}", "-F"],
        "tally_batch (500 files, 2 threads)": python + [os.path.join(SCRIPTS, "tally_batch.py"),
                                                        os.path.join(work, "batch.tsv"), "--threads", "2",
                                                        "--tallysets", os.path.join(work, "step-tallysets"),
                                                        "--listing", os.path.join(work, "step-listing.tsv")],
        "gather_listings": python + [os.path.join(SCRIPTS, "gather_listings.py"),
                                     *[os.path.join(outdir, "batches", name) for name in listings],
                                     "--out", os.path.join(work, "step-files.tsv"),
                                     "--skipped", os.path.join(work, "step-skipped.tsv")],
        "total (sum_tallysets)": python + [os.path.join(SCRIPTS, "sum_tallysets.py"), "--listing",
                                           os.path.join(outdir, "files.tsv"), "--out",
                                           os.path.join(work, "step-total.tally")],
        "composition_table": python + [os.path.join(SCRIPTS, "composition_table.py"), "--listing",
                                       os.path.join(outdir, "files.tsv"), "--out",
                                       os.path.join(work, "step-composition.tsv")],
        "report_files": python + [os.path.join(SCRIPTS, "report_files.py"), "--composition",
                                  os.path.join(outdir, "composition.tsv"), "--skipped",
                                  os.path.join(outdir, "skipped.tsv"), "--total",
                                  os.path.join(outdir, "total.tally"), "--out", os.path.join(work, "step-mqc")],
        "report (multiqc)": ["multiqc", "--quiet", "--template", "simple", "--config",
                             os.path.join(REPOSITORY, "workflow", "multiqc_config.yaml"), "--config",
                             os.path.join(work, "step-mqc", "zendrel_sections.yaml"), "--force",
                             "--data-dir", "--data-format", "json", "--outdir", os.path.join(work, "step-report"),
                             "--filename", "multiqc_report.html", os.path.join(work, "step-mqc")],
        "whole run (snakemake and every step)": ["snakemake", "-s", SNAKEFILE, "--cores", str(cores),
                                                 "--config", f"input={data}", f"outdir={outdir}", "-F"],
    }
    print(f"\nPeak resident memory of each step on the {arguments.files}-file collection:")
    for name, argv in steps.items():
        print(f"  {name:38} {peak_kib(argv, env, work, cwd=work) / 1024:8.1f} MiB", flush=True)


if __name__ == "__main__":
    main()
