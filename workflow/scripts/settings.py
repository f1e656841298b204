"""The workflow's settings, once the engine has checked them against the schema
(workflow/schemas/config.schema.yaml), as one record; and the threads of a batch job."""

from typing import NamedTuple


class Settings(NamedTuple):
    input: str
    samples: str
    outdir: str
    batch_size: int
    threads: int
    on_error: str
    batch_mem_mb: int
    batch_runtime: int
    slurm_account: str
    slurm_partition: str
    report_bars: int


def refusal(error):
    """The message for the engine's error from checking the settings against the schema: the
    setting, what it is for, and what is wrong with it."""
    # The engine raises its error while handling the schema's, which says what was checked.
    checked = error.__context__
    if not hasattr(checked, "schema_path"):
        return str(error)
    if not checked.path:
        return f"The settings are refused: {checked.message}; the settings are those of config/config.yaml"
    purpose = checked.schema.get("description", "")
    setting = ".".join(str(part) for part in checked.path)
    return f"The setting {setting} is refused: {checked.message}" + (f" ({setting}: {purpose})" if purpose else "")


def settings_of(config):
    """The Settings of a config that the schema has checked and completed."""
    values = {field: config[field] for field in Settings._fields}
    # "results/" and "results" are one directory, and the outputs' paths are built with "/".
    values["outdir"] = values["outdir"].rstrip("/") or "/"
    return Settings(**values)


def batch_threads(threads, cores, batches):
    """The threads of a batch job: the setting, or, when a run on one machine has fewer batches
    than cores, an equal share of the cores, so that a small collection of large files still
    keeps every core busy. cores is None on a cluster, where each job gets the setting.
    """
    if not cores or not batches:
        return threads
    return max(threads, cores // batches)
