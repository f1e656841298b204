"""Shared set-up of the workflow tests: where zendrel and the workflow are, how to run it."""

import os
import pwd
import shutil
import subprocess
import sys
import tempfile

import pytest

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WORKFLOW = os.path.join(REPOSITORY, "workflow")
SNAKEFILE = os.path.join(WORKFLOW, "Snakefile")
sys.path.insert(0, os.path.join(WORKFLOW, "scripts"))

# CTest marks a test file skipped when its output holds this text.
MISSING_TOOLS = "missing tools:"


def pytest_addoption(parser):
    parser.addoption("--zendrel", help="the zendrel binary under test")
    parser.addoption("--chromium", help="the browser for the report's test (chromium from PATH if not given)")
    parser.addoption("--artefacts", help="directory for files kept from the tests (the report's screenshot)")


def require_tools(*tools):
    """Skips the calling test module, saying which tools are missing from PATH."""
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        pytest.skip(f"{MISSING_TOOLS} {' '.join(missing)}", allow_module_level=True)


@pytest.fixture(scope="session")
def zendrel(request):
    path = request.config.getoption("--zendrel")
    if not path:
        pytest.fail("give the zendrel under test with --zendrel PATH")
    return os.path.abspath(path)


@pytest.fixture(scope="session")
def artefacts(request, tmp_path_factory):
    directory = request.config.getoption("--artefacts")
    if not directory:
        return tmp_path_factory.mktemp("artefacts")
    os.makedirs(directory, exist_ok=True)
    return directory


def environment(zendrel):
    """The environment of a workflow run: the zendrel under test first on PATH."""
    env = dict(os.environ)
    env["PATH"] = os.path.dirname(zendrel) + os.pathsep + env.get("PATH", "")
    env.setdefault("USER", "tester")
    return env


def run_workflow(zendrel, directory, *arguments, config=(), prefix=(), env=None, snakefile=SNAKEFILE):
    """Runs snakemake with the workflow in directory; returns the completed process, its
    standard output and error together as text.
    """
    command = list(prefix) + ["snakemake", "-s", snakefile, *arguments]
    if config:
        command += ["--config", *config]
    return subprocess.run(
        command,
        cwd=directory,
        env=env or environment(zendrel),
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        text=True,
        check=False,
    )


def tally_of(zendrel, path, work):
    """zendrel's own tallyset of the file at path, as bytes."""
    out = os.path.join(work, "direct.tally")
    subprocess.run([zendrel, "--in", path, "--out", out], check=True, capture_output=True)
    with open(out, "rb") as stream:
        return stream.read()


def job_counts(output):
    """{rule: jobs} from the "Job stats" table of a snakemake run, whose last row, "total",
    adds them up (and a step is called total too)."""
    lines = output.splitlines()
    rows = []
    for line in lines[lines.index("Job stats:") + 3:]:
        fields = line.split()
        if len(fields) != 4:
            break
        rows.append(fields)
    return {fields[0]: int(fields[1]) for fields in rows[:-1]}


def read_tsv(path):
    """The rows of a TSV file with a header, as dicts."""
    with open(path, encoding="utf-8", newline="\n") as stream:
        lines = stream.read().split("\n")
    assert lines[-1] == "", f"{path} does not end with a line end"
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"), strict=True)) for line in lines[1:-1]]


@pytest.fixture
def work():
    """A directory that an unprivileged user can work in: root reads any file, so a run meant
    to meet an unreadable file runs as nobody when the tests run as root.
    """
    directory = tempfile.mkdtemp(prefix="zendrel-workflow-")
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
    shutil.copytree(WORKFLOW, os.path.join(tools, "workflow"),
                    ignore=shutil.ignore_patterns(".snakemake", "__pycache__"))
    shutil.copytree(os.path.join(REPOSITORY, "config"), os.path.join(tools, "config"))
    for root, directories, files in os.walk(tools):
        os.chmod(root, 0o755)
        for name in files:
            path = os.path.join(root, name)
            os.chmod(path, 0o755 if os.access(path, os.X_OK) else 0o644)
    copy = os.path.join(tools, "zendrel")
    snakefile = os.path.join(tools, "workflow", "Snakefile")
    check = subprocess.run([*prefix, "sh", "-c", 'test -r "$1" && "$2" --version', "sh", snakefile,
                            copy], capture_output=True, check=False)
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
    result = run_workflow(zendrel, directory, "--cores", str(cores), config=config, prefix=prefix,
                          env=env, snakefile=snakefile)
    for root, directories, files in os.walk(directory):
        for name in directories + files:
            os.lchown(os.path.join(root, name), os.geteuid(), os.getegid())
    return result


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as stream:
        stream.write(data)
    os.chmod(path, mode)
