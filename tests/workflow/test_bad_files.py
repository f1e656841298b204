"""Show that no bad file is dropped silently: in fail mode the run stops naming the file and
zendrel's message, and writes no sum, table or report; in skip mode it finishes, and lists
every bad file with its message in skipped.tsv and in the report, and leaves them out of the
sum; that a zendrel that cannot start fails the run in skip mode too, rather than passing every
file off as skipped; and that settings and sample sheets the workflow cannot use are refused
before anything runs, with a message that says why.
"""

import gzip
import html.parser
import os
import random

import pytest

from conftest import read_tsv, require_tools, run_as_user, run_workflow, write

require_tools("snakemake", "multiqc")


def make_bad_collection(root):
    rng = random.Random(7)
    big = b">r\n" + "".join(rng.choice("ACGT") for _ in range(20000)).encode() + b"\n"
    compressed = gzip.compress(big, mtime=0)
    write(os.path.join(root, "good.fa"), b">r\nACGT\n")
    write(os.path.join(root, "sub", "good.fa.gz"), gzip.compress(b">r\nGGCC\n", mtime=0))
    write(os.path.join(root, "cut.fa.gz"), compressed[: len(compressed) // 2])
    write(os.path.join(root, "locked.fa"), b">r\nTTTT\n", mode=0)
    write(os.path.join(root, "odd.fa", "inner.fa"), b">r\nAAAA\n")
    os.chmod(root, 0o755)


# Files in order of name; one core makes the first bad one the one that stops the run.
BAD = [
    ("cut.fa.gz", 'Can\'t read input FASTA file "in/cut.fa.gz"'),
    ("locked.fa", 'Can\'t open input FASTA file "in/locked.fa"'),
]
GOOD = ["good.fa", "odd.fa/inner.fa", "sub/good.fa.gz"]


def test_fail_mode_stops_at_the_bad_file(work, zendrel):
    make_bad_collection(os.path.join(work, "in"))
    result = run_as_user(zendrel, work, "input=in", "outdir=out", "threads=1", cores=1)
    assert result.returncode != 0
    name, message = BAD[0]
    assert f'zendrel failed on "{name}": {message}\n' in result.stdout, result.stdout
    assert BAD[1][0] not in result.stdout, "a file after the bad one was started"
    for made in ("total.tally", "composition.tsv", "report"):
        assert not os.path.exists(os.path.join(work, "out", made)), made


class SkippedTable(html.parser.HTMLParser):
    """The rows of the report's table of skipped files, as lists of cell texts."""

    def __init__(self):
        super().__init__()
        self.rows = []
        self._inside = False
        self._cell = None

    def handle_starttag(self, tag, attributes):
        if tag == "table":
            self._inside = dict(attributes).get("id") == "zendrel_skipped_table"
        if self._inside and tag == "tr":
            self.rows.append([])
        if self._inside and tag in ("td", "th"):
            self._cell = ""

    def handle_endtag(self, tag):
        if self._inside and tag in ("td", "th") and self._cell is not None:
            self.rows[-1].append(self._cell.strip())
            self._cell = None
        if tag == "table":
            self._inside = False

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data


def report_skipped(work):
    table = SkippedTable()
    with open(os.path.join(work, "out", "report", "multiqc_report.html"), encoding="utf-8") as stream:
        table.feed(stream.read())
    return [row for row in table.rows if row and row[0] != "File"]


def test_skip_mode_lists_every_bad_file(work, zendrel):
    make_bad_collection(os.path.join(work, "in"))
    result = run_as_user(zendrel, work, "input=in", "outdir=out", "on_error=skip")
    assert result.returncode == 0, result.stdout
    skipped = read_tsv(os.path.join(work, "out", "skipped.tsv"))
    assert [(row["name"], row["message"]) for row in skipped] == BAD
    table = read_tsv(os.path.join(work, "out", "composition.tsv"))
    assert [row["name"] for row in table] == GOOD
    with open(os.path.join(work, "out", "total.tally"), "rb") as stream:
        assert stream.read() == b"> 3\nA 5\nC 3\nG 3\nT 1\n"
    assert [(row[0], row[-1]) for row in report_skipped(work)] == BAD


def test_skip_mode_with_a_sample_sheet(work, zendrel):
    make_bad_collection(os.path.join(work, "in"))
    write(os.path.join(work, "samples.tsv"),
          b"sample\tpath\nfine\tin/good.fa\nfolder\tin/odd.fa\nmissing\tin/none.fa.gz\n")
    result = run_as_user(zendrel, work, "samples=samples.tsv", "outdir=out", "on_error=skip")
    assert result.returncode == 0, result.stdout
    skipped = read_tsv(os.path.join(work, "out", "skipped.tsv"))
    assert [(row["name"], row["path"], row["message"]) for row in skipped] == [
        ("folder", "in/odd.fa", 'Can\'t read input FASTA file "in/odd.fa"'),
        ("missing", "in/none.fa.gz", 'Can\'t open input FASTA file "in/none.fa.gz"'),
    ]
    assert os.listdir(os.path.join(work, "out", "tallysets")) == ["fine.tally"]
    assert [row[0] for row in report_skipped(work)] == ["folder", "missing"]


@pytest.mark.parametrize("config, message", [
    (["samples=samples.tsv"], 'Sample sheet "samples.tsv", line 2: sample name "../escape" is not a safe file name'),
    (["on_error=maybe"], "The setting on_error is refused: 'maybe' is not one of ['fail', 'skip']"),
    (["batch_size=0"], "The setting batch_size is refused: 0 is less than the minimum of 1"),
    (["threads=two"], "The setting threads is refused: 'two' is not of type 'integer'"),
    (["outdir=out{x}"], "The setting outdir is refused: 'out{x}' does not match"),
    (["outdir=2024"], "The setting outdir is refused: 2024 is not of type 'string'"),
    (["slurm_account=a;b"], "The setting slurm_account is refused: 'a;b' does not match"),
    (["batchsize=5"], "The settings are refused: Additional properties are not allowed ('batchsize' was unexpected)"),
    (["input=nowhere"], 'Input directory "nowhere" does not exist or is not a directory'),
    (["outdir=in/x.fa/out"], 'Can\'t make output directory "in/x.fa/out": '),
])
def test_unusable_settings_are_refused_before_anything_runs(tmp_path, zendrel, config, message):
    write(str(tmp_path / "in" / "x.fa"), b">r\nA\n")
    write(str(tmp_path / "samples.tsv"), b"good\tin/x.fa\n../escape\tin/x.fa\n")
    result = run_workflow(zendrel, tmp_path, "--cores", "1", config=["input=in", "outdir=out", *config])
    assert result.returncode == 1
    assert message in result.stdout, result.stdout
    assert not (tmp_path / "out").exists()


def test_a_setting_that_reads_as_a_number_is_taken_in_quotes(tmp_path, zendrel):
    write(str(tmp_path / "2024" / "x.fa"), b">r\nACGT\n")
    result = run_workflow(zendrel, tmp_path, "--cores", "1", "-n", config=['input="2024"', 'outdir="007"'])
    assert result.returncode == 0, result.stdout
    assert "007/total.tally" in result.stdout


def test_a_tool_that_cannot_start_fails_even_skip_mode(work, zendrel):
    make_bad_collection(os.path.join(work, "in"))
    tools = os.path.join(work, "broken")
    write(os.path.join(tools, "zendrel"), b"#!/bin/sh\necho 'zendrel: error while loading shared libraries: "
          b"libisal.so.2: cannot open shared object file: No such file or directory'\nexit 127\n", mode=0o755)
    result = run_as_user(os.path.join(tools, "zendrel"), work, "input=in", "outdir=out", "on_error=skip")
    assert result.returncode == 1, result.stdout
    assert ('and not for a fault of the file: zendrel ended with status 127, saying: zendrel: error while loading '
            "shared libraries: libisal.so.2") in result.stdout, result.stdout
    for made in ("total.tally", "composition.tsv", "skipped.tsv", "report"):
        assert not os.path.exists(os.path.join(work, "out", made)), made
