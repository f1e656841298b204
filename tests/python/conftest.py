"""Shared set-up of the Python module's tests: the zendrel tool to compare with, and FASTA
fixtures in each format, written by the formats' own tools."""

import os
import random
import shutil
import subprocess

import pytest

# CTest marks a test file skipped when its output holds this text.
MISSING_TOOLS = "missing tools:"

# Each format's tool, writing its output to standard output.
COMPRESSORS = {
    "gzip": ["gzip", "-c"],
    "bgzf": ["bgzip", "-c"],
    "zstd": ["zstd", "-q", "-c"],
    "xz": ["xz", "-c"],
    "bzip2": ["bzip2", "-c"],
}


def pytest_addoption(parser):
    parser.addoption("--zendrel", help="the zendrel binary to compare with")


@pytest.fixture(scope="session")
def zendrel_tool(request):
    path = request.config.getoption("--zendrel")
    if not path:
        pytest.fail("give the zendrel binary with --zendrel PATH")
    return os.path.abspath(path)


def fasta_text(seed, records=40):
    """FASTA of what real files hold: soft-masked and N runs, IUPAC codes, gaps, CR LF lines,
    a protein record, stray bytes, a preamble and '>' inside headers; the same for a seed."""
    draw = random.Random(seed)
    lines = [b"; a preamble line, not counted\n"]
    for record in range(records):
        lines.append(b">r%d a header > with a marker\n" % record)
        alphabet = draw.choice([b"ACGT", b"acgtnNRY-", b"ACDEFGHIKLMNPQRSTVWY*", b"ACGT\t \xe9\0"])
        end = b"\r\n" if record % 7 == 3 else b"\n"
        for _ in range(draw.randrange(0, 40)):
            width = draw.randrange(1, 90)
            lines.append(bytes(draw.choice(alphabet) for _ in range(width)) + end)
    return b"".join(lines)


def compress(data, fmt):
    """`data` written by the format's own tool; skips the test when the tool is missing."""
    command = COMPRESSORS[fmt]
    if shutil.which(command[0]) is None:
        pytest.skip(f"{MISSING_TOOLS} {command[0]}")
    return subprocess.run(command, input=data, stdout=subprocess.PIPE, check=True).stdout


def tool_tallyset(zendrel_tool, path, tmp_path):
    """The tallyset file the zendrel tool writes for `path`, as bytes."""
    out = tmp_path / "tool.tally"
    subprocess.run([zendrel_tool, "--in", os.fspath(path), "--out", os.fspath(out)], check=True)
    return out.read_bytes()
