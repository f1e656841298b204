"""What a failed run says about its failed steps, read from their logs.

On a cluster a step's messages reach only its log (and the cluster's own job log), not the
output of the run; the run's failure handler prints them, so that the run names the file and
zendrel's message wherever its steps ran. A step counts as failed in this run when its output
is missing and its log was written after the run started.
"""

import os


def log_states(logs):
    """{log: (size, time of change)} for the logs that exist, taken when the run starts."""
    states = {}
    for log in logs:
        try:
            status = os.stat(log)
        except OSError:
            continue
        states[log] = (status.st_size, status.st_mtime_ns)
    return states


def failed_steps(steps, before):
    """(log, its text) for each step, a (log, output) pair, whose output is missing and whose
    log is not as it was in before (log_states at the start)."""
    failed = []
    for log, output in steps:
        if os.path.exists(output):
            continue
        states = log_states([log])
        if log not in states or states[log] == before.get(log):
            continue
        with open(log, encoding="utf-8", errors="replace") as stream:
            failed.append((log, stream.read().strip()))
    return failed


def failure_report(failed):
    """The lines that say what each failed step's log holds."""
    lines = []
    for log, text in failed:
        if text:
            lines.append(f"The log {log} says:")
            lines.extend(text.splitlines())
        else:
            lines.append(f"The log {log} is empty: the step was stopped from outside (cancelled, killed, "
                         "or out of time or memory)")
    return lines
