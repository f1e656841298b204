"""The workflow's settings, checked before anything is planned."""

from typing import NamedTuple

ON_ERROR = ("fail", "skip")


class Settings(NamedTuple):
    input: str
    samples: str
    outdir: str
    batch_size: int
    threads: int
    on_error: str
    batch_mem_mb: int
    batch_runtime: int
    report_bars: int


class SettingsError(Exception):
    """A setting with a value the workflow cannot use; the message names it."""


def _positive(config, key):
    value = config.get(key)
    if isinstance(value, bool) or not isinstance(value, int) or value < 1:
        raise SettingsError(f"The setting {key} must be a whole number of at least 1, not {value!r}")
    return value


def _text(config, key, allow_empty=False):
    value = config.get(key)
    if value is None and allow_empty:
        return ""
    if value is None or isinstance(value, (list, dict)) or (not allow_empty and str(value) == ""):
        raise SettingsError(f"The setting {key} must be {'a path or empty' if allow_empty else 'a path'}, not {value!r}")
    return str(value)


def check_settings(config):
    """Settings from the engine's config dictionary; raises SettingsError."""
    outdir = _text(config, "outdir")
    if "{" in outdir or "}" in outdir:
        raise SettingsError(f'The setting outdir, "{outdir}", holds a brace, which the workflow engine '
                            "would read as a wildcard: choose another directory")
    on_error = config.get("on_error")
    if on_error not in ON_ERROR:
        raise SettingsError(f'The setting on_error must be "fail" or "skip", not {on_error!r}')
    return Settings(
        input=_text(config, "input"),
        samples=_text(config, "samples", allow_empty=True),
        outdir=outdir.rstrip("/") or "/",
        batch_size=_positive(config, "batch_size"),
        threads=_positive(config, "threads"),
        on_error=on_error,
        batch_mem_mb=_positive(config, "batch_mem_mb"),
        batch_runtime=_positive(config, "batch_runtime"),
        report_bars=_positive(config, "report_bars"),
    )


def batch_threads(threads, cores, batches):
    """The threads of a batch job: the setting, or, when a run on one machine has fewer batches
    than cores, an equal share of the cores, so that a small collection of large files still
    keeps every core busy. cores is None on a cluster, where each job gets the setting.
    """
    if not cores or not batches:
        return threads
    return max(threads, cores // batches)
