"""Shared set-up of the workflow tests: where zendrel and the workflow are, how to run it."""

import html.parser
import importlib.util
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


def require_modules(**modules):
    """Skips the calling test module, naming the packages of the Python modules it lacks
    ({module: package})."""
    missing = [package for module, package in modules.items() if importlib.util.find_spec(module) is None]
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
    """Copies of zendrel and of the workflow (with its settings) in directory, for a run as
    nobody: the checkout or the build may be in a folder that only its owner can enter (a home
    of mode 700). Skips the test, saying why, when nobody cannot run them there either.
    """
    tools = os.path.join(directory, ".tools")
    os.makedirs(tools)
    shutil.copy2(zendrel, os.path.join(tools, "zendrel"))
    for part in ("workflow", "config"):
        shutil.copytree(os.path.join(REPOSITORY, part), os.path.join(tools, part),
                        ignore=shutil.ignore_patterns(".snakemake", "__pycache__"))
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
    """Runs the workflow in directory as nobody when the tests run as root, as the user
    otherwise; the files it made are the tests' user's afterwards."""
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


def chromium(request):
    found = request.config.getoption("--chromium") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not found:
        pytest.skip("missing tools: chromium")
    return found


def browser(executable, profile, *arguments):
    command = [executable, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--host-resolver-rules=MAP * ~NOTFOUND", f"--user-data-dir={profile}", *arguments]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    return subprocess.run(command, capture_output=True, timeout=120, check=False)


class ReportDom(html.parser.HTMLParser):
    """What a report's page (or a browser's dump of its DOM) holds, each text as the browser
    reads it: tables, {id: [[row name, cell, ...]]}; headings, the ids of its sections' h2 in
    order; and of its plots, {plot id: [label]}, {plot id: {label: hover}} and {plot id: [hover
    of each bar part]}; and loads, every resource that the page would fetch."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables, self.headings, self.loads = {}, [], []
        self.labels, self.label_hovers, self.bar_hovers = {}, {}, {}
        self._table = self._cell = self._text = self._hover = None
        self._groups = []

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        for attribute in ("src", "href", "xlink:href"):
            value = attributes.get(attribute) or ""
            if value and tag != "a" and not value.startswith(("data:", "#")):
                self.loads.append((tag, value))
        if tag == "table":
            self._table = attributes.get("id")
            self.tables[self._table] = []
        elif tag == "tr" and self._table:
            self.tables[self._table].append([])
        elif tag in ("td", "th") and self._table:
            self._cell = ""
        elif tag == "h2" and attributes.get("id"):
            self.headings.append(attributes["id"])
        elif tag == "g":
            self._groups.append(attributes.get("id") or "")
        elif tag in ("title", "text") and self._groups:
            self._text = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self._cell is not None:
            self.tables[self._table][-1].append(self._cell)
            self._cell = None
        elif tag == "table":
            self._table = None
        elif tag == "g" and self._groups:
            self._groups.pop()
        elif tag in ("title", "text") and self._text is not None:
            # A label's group holds its hover (title) first, then its text; a bar part's group
            # its hover alone.
            group = self._groups[-1]
            if "-label-" in group and tag == "title":
                self._hover = self._text
            elif "-label-" in group:
                plot = group.split("-label-")[0]
                self.labels.setdefault(plot, []).append(self._text)
                self.label_hovers.setdefault(plot, {})[self._text] = self._hover
            elif "-bar-" in group and tag == "title":
                self.bar_hovers.setdefault(group.split("-bar-")[0], []).append(self._text)
            self._text = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data
        if self._text is not None:
            self._text += data
