"""Show that a file's alphabet is told from its tally by the rules of alphabet.py, on the
compositions of real proteomes and genomes and on the cases that sit near the rules' lines: a
protein rich in A, C, G and T residues, DNA full of ambiguity codes, RNA, T and U together, a
text of all letters alike, and no letter at all.
"""

import pytest

from alphabet import alphabet_of

# Residues per 10,000 of UniProtKB/Swiss-Prot as a whole (its release statistics).
SWISS_PROT = {"A": 825, "R": 553, "N": 406, "D": 545, "C": 137, "Q": 393, "E": 675, "G": 707, "H": 227,
              "I": 596, "L": 966, "K": 584, "M": 242, "F": 386, "P": 470, "S": 656, "T": 534, "W": 108,
              "Y": 292, "V": 687}
# Silk fibroin heavy chain (Bombyx mori), per 1,000 residues: Gly-Ala-Ser repeats, 76% of them
# A C G T, and a few of the residues a nucleotide sequence never has.
FIBROIN = {"G": 457, "A": 301, "S": 122, "Y": 53, "V": 22, "T": 9, "D": 13, "E": 10, "I": 6, "L": 5, "F": 6,
           "P": 3, "Q": 2, "R": 5, "N": 4, "K": 3, "H": 1, "M": 1, "W": 3, "C": 1}
# A human-like chromosome: GC 41%, half soft-masked, a run of N.
GENOME = {"A": 1500, "C": 1050, "G": 1050, "T": 1500, "a": 1450, "c": 1000, "g": 1000, "t": 1450, "N": 800}
# DNA of a pooled sample, a third of its positions ambiguous.
IUPAC_RICH = {"A": 170, "C": 160, "G": 160, "T": 170, "R": 60, "Y": 60, "S": 40, "W": 40, "K": 40, "M": 40,
              "B": 15, "D": 15, "H": 15, "V": 15}


def tally(counts, **extra):
    merged = dict(counts, **extra)
    return {ord(symbol): count for symbol, count in merged.items()}


@pytest.mark.parametrize("name, counts, expected", [
    ("Swiss-Prot", tally(SWISS_PROT), "protein"),
    ("Swiss-Prot with X, stops and selenocysteine", tally(SWISS_PROT, X=40, U=1, **{"*": 30}), "protein"),
    ("Swiss-Prot in lower case", tally({k.lower(): v for k, v in SWISS_PROT.items()}), "protein"),
    ("silk fibroin", tally(FIBROIN), "protein"),
    ("genome", tally(GENOME), "DNA"),
    ("genome with gaps", tally(GENOME, **{"-": 500}), "DNA"),
    ("DNA full of ambiguity codes", tally(IUPAC_RICH), "DNA"),
    ("RNA", tally({"A": 30, "C": 20, "G": 25, "U": 25}), "RNA"),
    ("T and U", tally({"A": 30, "C": 20, "G": 25, "T": 15, "U": 10}), "DNA and RNA"),
    ("neither T nor U", tally({"A": 30, "C": 20, "G": 25, "N": 5}), "nucleotide"),
    ("all letters alike", tally({chr(c): 10 for c in range(ord("A"), ord("Z") + 1)}), "mixed"),
    ("ambiguity codes only", tally({"R": 10, "Y": 10, "K": 10}), "mixed"),
    ("only stray bytes and gaps", tally({"1": 3, "-": 4, "\xe9": 1}), "none"),
    ("empty", {}, "none"),
])
def test_alphabet(name, counts, expected):
    assert alphabet_of(counts) == expected, name
