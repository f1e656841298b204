# The settings, the collection and its batches, which the rules share; and what the run does
# when it starts, fails and ends.

import os
import sys

from snakemake.exceptions import WorkflowError
from snakemake.logging import logger
from snakemake.utils import validate

# The workflow's own modules, for the plan here; the scripts find them beside themselves.
sys.path.insert(0, os.path.join(workflow.basedir, "scripts"))

from collection import BATCH_ID, CollectionError, collect, make_batches, stale_batch_files
from failed_steps import failed_steps, failure_report, log_states
from output_directory import OutputDirectoryError, check_writable, hold
from outputs import remove_temporaries
from settings import batch_threads, refusal, settings_of
from slurm_states import mend_cancelled_state

try:
    validate(config, "../schemas/config.schema.yaml")
except WorkflowError as error:
    raise WorkflowError(refusal(error)) from None
SETTINGS = settings_of(config)
# Without it, a batch job cancelled with scancel would keep a run on SLURM waiting forever.
mend_cancelled_state()
OUT = SETTINGS.outdir
SCRIPTS = os.path.join(workflow.basedir, "scripts")
# The directories of the output that the workflow writes in.
OUTPUT_DIRECTORIES = ("tallysets", "batches", "report", "report/custom_content", "logs", "benchmarks")

try:
    check_writable(OUT, OUTPUT_DIRECTORIES)
    ENTRIES = collect(SETTINGS.input, SETTINGS.samples, exclude=OUT)
except (CollectionError, OutputDirectoryError) as error:
    raise WorkflowError(str(error)) from None

# Files are tallied in batches, a batch being one job, rather than one job per file: the engine
# plans and schedules a few jobs a second, and a collection of 100,000 files would be a graph of
# 100,000 jobs. A batch's id changes when its files do, which is what makes it run again.
BATCHES = {batch.id: batch for batch in make_batches(ENTRIES, SETTINGS.batch_size)}

# The site's account and partition go with every job that a cluster places.
SITE_RESOURCES = {
    key: value
    for key, value in (("slurm_account", SETTINGS.slurm_account), ("slurm_partition", SETTINGS.slurm_partition))
    if value
}


def batch_files(wildcards):
    batch = BATCHES.get(wildcards.batch)
    if batch is None:
        # A job asked for by an earlier plan finds no batch with its id.
        raise WorkflowError(
            f"Batch {wildcards.batch} is not in the collection as it is now: its files changed "
            "after the run was planned. Run the workflow again."
        )
    return [[entry.name, entry.path] for entry in batch.entries]


def steps():
    """(log, output) of every step of the run, for the failure handler."""
    pairs = [(f"{OUT}/logs/tally_batch/{batch}.log", f"{OUT}/batches/{batch}.tsv") for batch in BATCHES]
    pairs += [
        (f"{OUT}/logs/gather_listings.log", f"{OUT}/files.tsv"),
        (f"{OUT}/logs/total.log", f"{OUT}/total.tally"),
        (f"{OUT}/logs/composition_table.log", f"{OUT}/composition.tsv"),
        (f"{OUT}/logs/report_files.log", f"{OUT}/report/custom_content"),
        (f"{OUT}/logs/report.log", f"{OUT}/report/multiqc_report.html"),
    ]
    return pairs


RUN = {}


def start_run():
    """Takes the output directory for this run, and clears what killed runs left in it."""
    try:
        RUN["lock"] = hold(OUT)
    except OutputDirectoryError as error:
        raise WorkflowError(str(error)) from None
    removed = []
    for directory, recursive in ((OUT, False), (f"{OUT}/batches", False), (f"{OUT}/report/custom_content", False),
                                 (f"{OUT}/tallysets", True)):
        removed += remove_temporaries(directory, recursive)
    if removed:
        logger.info(f"Removed {len(removed)} unfinished files of an interrupted run, such as {removed[0]}")
    RUN["logs"] = log_states(log for log, _ in steps())


def explain_failure():
    """Says, in the run's own output, what the logs of the steps that failed hold."""
    lines = failure_report(failed_steps(steps(), RUN.get("logs", {})))
    if lines:
        logger.error("\n".join(["", "What the failed steps said:"] + lines))


def finish_run():
    """Removes the listings, logs and benchmarks of batches that the collection no longer has."""
    for directory, suffix in ((f"{OUT}/batches", ".tsv"), (f"{OUT}/logs/tally_batch", ".log"),
                              (f"{OUT}/benchmarks/tally_batch", ".tsv")):
        for stale in stale_batch_files(directory, BATCHES, suffix):
            os.remove(stale)
