"""Show that the module counts as the zendrel tool does, plain and compressed input alike, with
the bytes below 32 that the tallyset file leaves out; that a scanner gives the same tally for
every split of its input; and that the helpers, paths and documentation hold what they say."""

import ast
import os
import pathlib

import pytest

import zendrel
from conftest import COMPRESSORS, compress, fasta_text, tool_tallyset


@pytest.mark.parametrize("fmt", ["raw"] + sorted(COMPRESSORS))
def test_tally_is_the_tools_tallyset(fmt, zendrel_tool, tmp_path):
    text = fasta_text(seed=len(fmt))
    path = tmp_path / f"input.{fmt}"
    path.write_bytes(text if fmt == "raw" else compress(text, fmt))
    tally = zendrel.tally(path)
    tallyset = tool_tallyset(zendrel_tool, path, tmp_path)
    written = tmp_path / "module.tally"
    tally.write(written)
    assert written.read_bytes() == tallyset
    assert zendrel.read_tallyset(written) == zendrel.read_tallyset(tmp_path / "tool.tally")
    assert tally == zendrel.tally_bytes(path.read_bytes())
    assert tally.records == 40


def test_bytes_below_32_are_counted():
    # The header's CR is counted as its line end, the LF after it as sequence.
    tally = zendrel.tally_bytes(b"skipped\n>h\r\nA\tC\0\r\n>x\nG \x01\n")
    assert tally.counts == {"\0": 1, "\x01": 1, "\t": 1, "\n": 4, "\r": 2, " ": 1,
                            "A": 1, "C": 1, "G": 1}
    assert tally.records == 2
    assert tally.symbols() == {" ": 1, ">": 2, "A": 1, "C": 1, "G": 1}
    assert tally.total == 13
    assert tally.symbol_total == 4


def test_every_split_through_the_scanner_gives_the_whole_tally():
    data = b"pre>amble\n>h1 x>y\r\nACGT\r\nac-N\n>\n>h3\rTT\n>h4"
    whole = zendrel.tally_bytes(data)
    for cut in range(len(data) + 1):
        for second in range(cut, len(data) + 1):
            scanner = zendrel.Scanner()
            scanner.update(data[:cut])
            scanner.update(memoryview(data)[cut:second])
            scanner.update(bytearray(data[second:]))
            assert scanner.tally() == whole, (cut, second)
    one_at_a_time = zendrel.Scanner()
    for k in range(len(data)):
        one_at_a_time.update(data[k:k + 1])
    assert one_at_a_time.tally() == whole


def test_scanner_takes_compressed_bytes_as_they_are():
    data = compress(b">h\nACGT\n", "gzip")
    scanner = zendrel.Scanner()
    scanner.update(data)
    assert scanner.tally() != zendrel.tally_bytes(data)
    assert zendrel.tally_bytes(data) == zendrel.tally_bytes(b">h\nACGT\n")


def test_shares_and_totals_of_a_known_tally():
    tally = zendrel.tally_bytes(b">s\nGGCCAATTNN\nggcaat\n")
    # Unambiguous bases: G G C C A A T T g g c a a t, of which G, C, g, c: 7 of 14.
    assert tally.gc_share() == pytest.approx(7 / 14)
    # Lower case among the 16 bases and N: g g c a a t.
    assert tally.soft_masked_share() == pytest.approx(6 / 16)
    assert tally.total == 19  # 16 letters and three line ends
    empty = zendrel.tally_bytes(b">only a header")
    assert empty.gc_share() is None and empty.soft_masked_share() is None
    assert empty.records == 1 and empty.counts == {}


def test_tallies_add_up():
    first = zendrel.tally_bytes(b">a\nAC\n")
    second = zendrel.tally_bytes(b">b\nA\n>c\nT\n")
    both = zendrel.tally_bytes(b">a\nAC\n>b\nA\n>c\nT\n")
    assert first + second == both
    assert sum([first, second]) == both
    assert zendrel.Tally({"A": 2, "C": 1, "T": 1, "\n": 6}, records=3) == both
    with pytest.raises(ValueError):
        zendrel.Tally({">": 1})


class Named(os.PathLike):
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


def test_any_path_like_names_the_file(tmp_path):
    path = tmp_path / "é and spaces.fa"
    path.write_bytes(b">s\nACGT\n")
    expected = zendrel.Tally({"A": 1, "C": 1, "G": 1, "T": 1, "\n": 2}, records=1)
    for given in (path, str(path), os.fsencode(path), Named(str(path)), Named(os.fsencode(path))):
        assert zendrel.tally(given) == expected, given
    out = pathlib.Path(tmp_path / "out.tally")
    expected.write(Named(str(out)))
    assert zendrel.read_tallyset(out) == zendrel.Tally({"A": 1, "C": 1, "G": 1, "T": 1},
                                                       records=1)


def test_version_is_the_tools(zendrel_tool):
    import subprocess

    banner = subprocess.run([zendrel_tool, "--version"], capture_output=True, text=True).stderr
    assert banner.startswith(f"Zendrel, version {zendrel.__version__},")


def test_help_names_the_interface():
    import pydoc

    text = pydoc.render_doc(zendrel, renderer=pydoc.plaintext)
    for name in ("tally(path)", "tally_bytes(data)", "read_tallyset(path)", "class Tally",
                 "class Scanner", "class DamagedInputError", "gc_share", "soft_masked_share"):
        assert name in text, name
    for name in zendrel.__all__:
        assert getattr(zendrel, name).__doc__, name


def test_type_stubs_name_what_the_compiled_part_holds():
    stub = pathlib.Path(zendrel._zendrel.__file__).with_name("_zendrel.pyi")
    tree = ast.parse(stub.read_text())
    declared = {node.name for node in tree.body
                if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    held = {name for name in dir(zendrel._zendrel) if not name.startswith("_")}
    assert declared == held
    scanner = next(node for node in tree.body
                   if isinstance(node, ast.ClassDef) and node.name == "Scanner")
    methods = {node.name for node in scanner.body if isinstance(node, ast.FunctionDef)}
    assert methods - {"__init__"} == {name for name in dir(zendrel._zendrel.Scanner)
                                      if not name.startswith("_")}
    assert (pathlib.Path(zendrel.__file__).with_name("py.typed")).exists()
