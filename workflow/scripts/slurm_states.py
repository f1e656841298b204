"""A mend for the SLURM executor of Snakemake 7, which waits forever for a cancelled job.

The executor reads a job's state from `sacct -P -n --format=JobIdRaw,State` and compares it
with the states that end a job. sacct writes a cancelled job's state as "CANCELLED by UID",
which is none of them, so the run takes the job for one still running and never ends. Here
the executor's reading of a state is wrapped to keep only its first word, the state itself.
"""


def first_word(state):
    """A job state as sacct writes it ("CANCELLED by 0"), as the executor compares it."""
    return state.split(" ", 1)[0] if isinstance(state, str) else state


def mend_cancelled_state():
    """Wraps the executor's job_status, when this Snakemake has that executor. Returns whether
    it did."""
    try:
        from snakemake.executors.slurm.slurm_submit import SlurmExecutor
    except ImportError:
        return False
    original = SlurmExecutor.job_status
    if getattr(original, "keeps_first_word", False):
        return True

    async def job_status(self, jobid):
        return first_word(await original(self, jobid))

    job_status.keeps_first_word = True
    SlurmExecutor.job_status = job_status
    return True
