"""Show that the tallyset reader gives back what the writer and the tool wrote, bytes 0 to 31
aside, and that it refuses, with the line, any file that is not a tallyset."""

import pytest

import zendrel
from conftest import fasta_text, tool_tallyset


def test_what_the_tool_writes_reads_back_as_the_tally_less_bytes_below_32(zendrel_tool, tmp_path):
    text = fasta_text(seed=3) + b">last\n" + bytes(range(256)) + b"\n"
    path = tmp_path / "in.fa"
    path.write_bytes(text)
    tool_tallyset(zendrel_tool, path, tmp_path)
    read = zendrel.read_tallyset(tmp_path / "tool.tally")
    tally = zendrel.tally(path)
    assert read.symbols() == tally.symbols()
    assert read.records == tally.records
    assert read.counts == {s: n for s, n in tally.counts.items() if ord(s) >= 32}
    assert read.counts[" "] == tally.counts[" "]  # the line that starts with the space itself


def test_a_written_tallyset_reads_back(tmp_path):
    tally = zendrel.Tally({"A": 2**64 - 1, "\xe9": 3, " ": 7, "~": 1}, records=5)
    tally.write(tmp_path / "t.tally")
    assert (tmp_path / "t.tally").read_bytes() == (
        b"  7\n> 5\nA 18446744073709551615\n~ 1\n\xe9 3\n")
    assert zendrel.read_tallyset(tmp_path / "t.tally") == tally


@pytest.mark.parametrize("content, line", [
    (b"A 1\nB\n", 2),                      # no count
    (b"A 1\nB x\n", 2),                    # no number
    (b"B 1\nA 1\n", 2),                    # out of order
    (b"A 1\nA 2\n", 2),                    # twice
    (b"\t 1\n", 1),                        # a byte that is never written
    (b"A 18446744073709551616\n", 1),      # past 64 bits
    (b"A 1", 1),                           # cut before its line end
    (b"A  1\n", 1),                        # two spaces
    (b"A 1 \n", 1),                        # a trailing blank
    (b"\n", 1),                            # an empty line
])
def test_anything_else_is_refused_with_its_line(content, line, tmp_path):
    path = tmp_path / "bad.tally"
    path.write_bytes(content)
    with pytest.raises(zendrel.MalformedTallysetError) as raised:
        zendrel.read_tallyset(path)
    assert raised.value.line == line
    assert raised.value.filename == path


def test_an_empty_file_is_an_empty_tally_and_cr_lf_is_a_line_end(tmp_path):
    (tmp_path / "empty.tally").write_bytes(b"")
    assert zendrel.read_tallyset(tmp_path / "empty.tally") == zendrel.Tally()
    (tmp_path / "crlf.tally").write_bytes(b"> 1\r\nA 2\r\n")
    assert zendrel.read_tallyset(tmp_path / "crlf.tally") == zendrel.Tally({"A": 2}, records=1)


def test_a_missing_tallyset_is_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError):
        zendrel.read_tallyset(tmp_path / "absent.tally")
