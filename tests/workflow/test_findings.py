"""Show that each finding of the report's first section is raised by exactly the rows that
have it, and named and explained: stray bytes (which ones), U with T, gaps in a nucleotide
file, lower case in a protein, no records, records without sequence, neither alphabet."""

import pytest

from composition import COLUMNS, composition
from findings import findings_of


def row(**counts):
    tally = {ord(symbol): count for symbol, count in counts.items()}
    return dict(zip(COLUMNS, composition(tally)))


@pytest.mark.parametrize("name, counts, expected", [
    ("clean genome", {">": 1, "A": 30, "C": 20, "G": 20, "T": 30}, []),
    ("clean proteome", {">": 2, "M": 5, "E": 9, "L": 10, "K": 6, "A": 8, "S": 7}, []),
    ("stray bytes", {">": 1, "A": 9, "C": 9, " ": 2, "9": 1, "\xe9": 1}, [("stray bytes", "\\x20 \\x39 \\xe9")]),
    ("U and T", {">": 1, "A": 9, "C": 9, "G": 9, "T": 3, "U": 4}, [("U and T together", "T (3) and U (4)")]),
    ("gaps in DNA", {">": 1, "A": 9, "C": 9, "G": 9, "T": 9, "-": 5}, [("gaps in a nucleotide file", "5 gap")]),
    ("gaps in a protein", {">": 1, "M": 5, "E": 9, "L": 10, "-": 4}, []),
    ("lower-case protein", {">": 1, "m": 5, "e": 9, "l": 10}, [("lower case in a protein", "lower-case")]),
    ("soft-masked genome", {">": 1, "a": 9, "c": 9, "g": 9, "t": 9}, []),
    ("no records", {}, [("no records", "no line starts with '>'")]),
    ("headers only", {">": 3}, [("no sequence", "no sequence")]),
    ("all letters alike", {">": 1, **{chr(c): 2 for c in range(ord("A"), ord("Z") + 1)}},
     [("neither nucleotide nor protein", "neither")]),
])
def test_findings(name, counts, expected):
    found = findings_of(row(**{k: v for k, v in counts.items()}))
    assert [finding for finding, _ in found] == [finding for finding, _ in expected], name
    for (_, explanation), (_, part) in zip(found, expected):
        assert part in explanation, (name, explanation)
