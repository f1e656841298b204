"""Show that no bad file is dropped silently: in fail mode the run stops naming the file and
zendrel's message, and writes no sum, table or report; in skip mode it finishes, and lists
every bad file with its message in skipped.tsv and in the report, and leaves them out of the
sum; and that settings and sample sheets the workflow cannot use are refused before anything
runs, with a message that says why.
"""

import gzip
import html.parser
import os
import pwd
import random
import shutil
import subprocess
import tempfile

import pytest

from conftest import WORKFLOW, SNAKEFILE, environment, read_tsv, require_tools, run_workflow

require_tools("snakemake", "multiqc")


@pytest.fixture
def work():
    """A directory that an unprivileged user can work in: root reads any file, so a run meant
    to meet an unreadable file runs as nobody when the tests run as root.
    """
    directory = tempfile.mkdtemp(prefix="zendrel-bad-files-")
    os.chmod(directory, 0o755)
    if os.geteuid() == 0:
        nobody = pwd.getpwnam("nobody")
        os.chown(directory, nobody.pw_uid, nobody.pw_gid)
    yield directory
    shutil.rmtree(directory)


def copies_for_nobody(zendrel, directory, prefix):
    """Copies of zendrel and of the workflow in directory, for a run as nobody: the checkout or
    the build may be in a folder that only its owner can enter (a home of mode 700). Skips the
    test, saying why, when nobody cannot run them there either.
    """
    tools = os.path.join(directory, ".tools")
    os.makedirs(tools)
    shutil.copy2(zendrel, os.path.join(tools, "zendrel"))
    shutil.copytree(WORKFLOW, os.path.join(tools, "workflow"), ignore=shutil.ignore_patterns(".snakemake", "__pycache__"))
    os.chmod(tools, 0o755)
    for root, directories, files in os.walk(tools):
        for name in directories:
            os.chmod(os.path.join(root, name), 0o755)
        for name in files:
            path = os.path.join(root, name)
            os.chmod(path, 0o755 if os.access(path, os.X_OK) else 0o644)
    copy = os.path.join(tools, "zendrel")
    snakefile = os.path.join(tools, "workflow", "Snakefile")
    check = subprocess.run([*prefix, "sh", "-c", 'test -r "$1" && "$2" --version', "sh", snakefile, copy],
                           capture_output=True, check=False)
    if check.returncode != 0:
        pytest.skip(f"nobody cannot read the workflow or run zendrel in {directory}: "
                    "a folder above it is closed to others")
    return copy, snakefile


def run_as_user(zendrel, directory, *config, cores=2):
    prefix = ()
    snakefile = SNAKEFILE
    env = environment(zendrel)
    if os.geteuid() == 0:
        setpriv = shutil.which("setpriv")
        if setpriv is None:
            pytest.skip("missing tools: setpriv (to run as an unprivileged user)")
        prefix = (setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups")
        zendrel, snakefile = copies_for_nobody(zendrel, directory, prefix)
        env = environment(zendrel)
        env.update(HOME=directory, XDG_CACHE_HOME=os.path.join(directory, ".cache"), USER="nobody")
    result = run_workflow(zendrel, directory, "--cores", str(cores), config=config, prefix=prefix, env=env,
                          snakefile=snakefile)
    for root, directories, files in os.walk(directory):
        for name in directories + files:
            os.lchown(os.path.join(root, name), os.geteuid(), os.getegid())
    return result


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as stream:
        stream.write(data)
    os.chmod(path, mode)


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
    (["on_error=maybe"], 'The setting on_error must be "fail" or "skip", not \'maybe\''),
    (["batch_size=0"], "The setting batch_size must be a whole number of at least 1, not 0"),
    (["threads=two"], "The setting threads must be a whole number of at least 1, not 'two'"),
    (["outdir=out{x}"], 'The setting outdir, "out{x}", holds a brace'),
    (["input=nowhere"], 'Input directory "nowhere" does not exist or is not a directory'),
])
def test_unusable_settings_are_refused_before_anything_runs(tmp_path, zendrel, config, message):
    write(str(tmp_path / "in" / "x.fa"), b">r\nA\n")
    write(str(tmp_path / "samples.tsv"), b"good\tin/x.fa\n../escape\tin/x.fa\n")
    result = run_workflow(zendrel, tmp_path, "--cores", "1", config=["input=in", "outdir=out", *config])
    assert result.returncode == 1
    assert message in result.stdout, result.stdout
    assert not (tmp_path / "out").exists()
