"""Show that the summing and table scripts read and write tallysets exactly: counts past 2^64,
the space character as a symbol, bytes 128 to 255 as raw symbols, and malformed files
refused with the file and line named, leaving an existing output as it was.
"""

import os
import subprocess
import sys

import pytest

from conftest import WORKFLOW, read_tsv

SCRIPTS = os.path.join(WORKFLOW, "scripts")


def script(name, *arguments, cwd=None):
    return subprocess.run([sys.executable, os.path.join(SCRIPTS, name), *arguments],
                          capture_output=True, cwd=cwd, check=False)


def write(path, data):
    with open(path, "wb") as stream:
        stream.write(data)
    return str(path)


def read(path):
    with open(path, "rb") as stream:
        return stream.read()


def test_sum_is_exact_past_two_to_the_sixty_four(tmp_path):
    biggest = 2**64 - 1
    first = write(tmp_path / "a.tally", b"A %d\nC 9007199254740993\n" % biggest)
    second = write(tmp_path / "b.tally", b"A %d\nC 1\nG 5\n" % biggest)
    third = write(tmp_path / "c.tally", b"A 2\n")
    result = script("sum_tallysets.py", first, second, third)
    assert result.returncode == 0, result.stderr
    assert result.stdout == b"A 36893488147419103232\nC 9007199254740994\nG 5\n"


def test_space_is_a_symbol_taken_by_position(tmp_path):
    first = write(tmp_path / "a.tally", b"  7\n> 1\nA 2\n")
    second = write(tmp_path / "b.tally", b"  5\n> 2\n")
    result = script("sum_tallysets.py", first, second)
    assert result.stdout == b"  12\n> 3\nA 2\n"


def test_every_byte_from_32_to_255_is_a_raw_symbol(tmp_path):
    every = b"".join(bytes([symbol]) + b" %d\n" % symbol for symbol in range(32, 256))
    first = write(tmp_path / "a.tally", every)
    second = write(tmp_path / "b.tally", every)
    result = script("sum_tallysets.py", first, second, "--out", str(tmp_path / "sum.tally"))
    assert result.returncode == 0, result.stderr
    lines = read(tmp_path / "sum.tally").split(b"\n")[:-1]
    assert [line[0] for line in lines] == list(range(32, 256))
    for line in lines:
        assert line[1:] == b" %d" % (2 * line[0]), f"byte {line[0]}"


def test_listing_adds_only_the_tallied_files(tmp_path):
    write(tmp_path / "a.tally", b"A 3\n")
    write(tmp_path / "stale.tally", b"A 100\n")
    listing = write(tmp_path / "files.tsv",
                    b"name\tpath\ttallyset\tstatus\tmessage\n"
                    b"a\ta.fa\ta.tally\ttallied\t\n"
                    b"b\tb.fa\tstale.tally\tskipped\tCan't open input FASTA file \"b.fa\"\n")
    result = script("sum_tallysets.py", "--listing", listing, cwd=tmp_path)
    assert result.stdout == b"A 3\n"


@pytest.mark.parametrize("name, data, line", [
    ("no line end at the end", b"A 1\nC 2", "last line"),
    ("no separator", b"A1\n", "line 1"),
    ("negative count", b"A 1\nC -2\n", "line 2"),
    ("two numbers", b"A 1 2\n", "line 1"),
    ("leading zero", b"A 01\n", "line 1"),
    ("symbol below the space", b"\t 3\n", "line 1"),
    ("symbol twice", b"A 1\nC 1\nA 1\n", "line 3"),
    ("CR LF line end", b"A 1\r\n", "line 1"),
    ("empty count", b"A \n", "line 1"),
])
def test_malformed_tallyset_is_refused_and_output_kept(tmp_path, name, data, line):
    good = write(tmp_path / "good.tally", b"A 1\n")
    bad = write(tmp_path / "bad.tally", data)
    out = write(tmp_path / "out.tally", b"earlier\n")
    for tool in ("sum_tallysets.py", "composition_table.py"):
        result = script(tool, good, bad, "--out", out)
        assert result.returncode == 1, (name, tool)
        message = result.stderr.decode()
        assert bad in message and line in message, (name, tool, message)
        assert read(out) == b"earlier\n", (name, tool)


def test_output_that_cannot_be_written_is_named_and_leaves_no_file(tmp_path):
    good = write(tmp_path / "good.tally", b"A 1\n")
    blocker = write(tmp_path / "plain-file", b"in the way\n")
    out = os.path.join(blocker, "out.tally")
    for tool in ("sum_tallysets.py", "composition_table.py"):
        result = script(tool, good, "--out", out)
        assert result.returncode == 1, tool
        assert result.stderr.decode().startswith(f'Can\'t write "{out}": '), (tool, result.stderr)
        assert read(blocker) == b"in the way\n", tool
    assert sorted(os.listdir(tmp_path)) == ["good.tally", "plain-file"]


def test_missing_tallyset_is_named(tmp_path):
    result = script("sum_tallysets.py", str(tmp_path / "gone.tally"))
    assert result.returncode == 1
    assert result.stderr.decode() == f'Can\'t read "{tmp_path / "gone.tally"}": No such file or directory\n'


def table_row(tmp_path, data):
    tallyset = write(tmp_path / "x.fa.tally", data)
    result = script("composition_table.py", tallyset)
    assert result.returncode == 0, result.stderr
    write(tmp_path / "table.tsv", result.stdout)
    (row,) = read_tsv(tmp_path / "table.tsv")
    return row


# The tallyset of examples/sample.fa, whose shares the README works out by hand.
SAMPLE = b"- 1\n> 2\nA 11\nC 7\nG 8\nN 4\nR 1\nT 10\nY 1\na 2\nc 2\ng 2\nt 2\n"


@pytest.mark.parametrize("name, data, expected", [
    ("README sample", SAMPLE, {
        "records": "2", "A": "11", "C": "7", "G": "8", "T": "10", "U": "0", "a": "2", "c": "2",
        "g": "2", "t": "2", "u": "0", "N": "4", "n": "0", "other_iupac": "2", "-": "1", ".": "0",
        "*": "0", "other_symbols": "", "gc_share": "0.4318", "soft_masked_share": "0.1667",
        "non_iupac": "no", "lower_case": "yes", "no_records": "no"}),
    ("empty tallyset: no records, nothing to divide", b"", {
        "records": "0", "A": "0", "other_symbols": "", "gc_share": "", "soft_masked_share": "",
        "non_iupac": "no", "lower_case": "no", "no_records": "yes"}),
    ("stray bytes listed, in byte order, escaped", b"  2\n: 1\n> 1\nA 1\n\\ 4\n\xe9 3\n\xff 1\n", {
        "other_symbols": "\\x20:2 ::1 \\x5c:4 \\xe9:3 \\xff:1", "non_iupac": "yes", "A": "1",
        "gc_share": "0.0000"}),
    ("gaps, stop and RNA", b"* 2\n- 3\n. 4\n> 1\nG 1\nU 3\nu 1\n", {
        "*": "2", "-": "3", ".": "4", "U": "3", "u": "1", "gc_share": "0.2000",
        "soft_masked_share": "0.2000", "non_iupac": "no", "lower_case": "yes"}),
    ("protein letters are IUPAC codes, not stray bytes, each with its count", b"> 1\nE 5\nL 2\nM 1\nw 1\n", {
        "alphabet": "protein", "other_symbols": "E:5 L:2 M:1 w:1", "other_iupac": "", "non_iupac": "no",
        "lower_case": "yes", "gc_share": "", "soft_masked_share": ""}),
    ("counts past 2^64 in the table and its shares", b"> 1\nA %d\nC %d\n" % (2**65, 2**65 + 2**63), {
        "A": str(2**65), "C": str(2**65 + 2**63), "gc_share": "0.5556"}),
])
def test_composition_columns(tmp_path, name, data, expected):
    row = table_row(tmp_path, data)
    assert row["name"] == str(tmp_path / "x.fa")
    for column, value in expected.items():
        assert row[column] == value, f"{name}: column {column}"


def test_table_rows_follow_the_listing_and_leave_out_skipped_files(tmp_path):
    write(tmp_path / "one.tally", b"> 1\nA 1\n")
    write(tmp_path / "two.tally", b"> 3\nc 2\n")
    listing = write(tmp_path / "files.tsv",
                    b"name\tpath\ttallyset\tstatus\tmessage\n"
                    b"z/one.fa\tin/z/one.fa\tone.tally\ttallied\t\n"
                    b"bad.fa\tin/bad.fa\t\tskipped\tCan't read input FASTA file \"in/bad.fa\"\n"
                    b"a two.fa\tin/a two.fa\ttwo.tally\ttallied\t\n")
    result = script("composition_table.py", "--listing", listing, "--out", "table.tsv", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    rows = read_tsv(tmp_path / "table.tsv")
    assert [(row["name"], row["records"], row["lower_case"]) for row in rows] == [
        ("z/one.fa", "1", "no"), ("a two.fa", "3", "yes")]


@pytest.mark.parametrize("tool", ["collection.py", "tally_batch.py", "gather_listings.py", "sum_tallysets.py",
                                  "composition_table.py", "report_files.py", "check_report.py"])
def test_every_script_explains_itself(tool):
    result = script(tool, "--help")
    assert result.returncode == 0
    assert result.stdout.startswith(b"usage: ")
