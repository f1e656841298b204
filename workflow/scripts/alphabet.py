"""Which alphabet a file's sequences are written in, told from its tally alone.

The rules look at the letters only (A to Z in either case; the gaps - and ., the stop * and
stray bytes are not letters), and at two shares of them:
  - bases: A C G T U N, the letters of a nucleotide sequence without ambiguity;
  - amino-acid letters: E F I J L O P Q X Z, which no nucleotide code uses.
A file is
  - "nucleotide" when the bases are at least NUCLEOTIDE_BASES of the letters, or when they
    are at least IUPAC_RICH_BASES and amino-acid letters are at most NUCLEOTIDE_STRAY of them
    (DNA written with many ambiguity codes R Y S W K M B D H V); it is "DNA" with T and no U,
    "RNA" with U and no T, "DNA and RNA" with both, and "nucleotide" with neither;
  - "protein" otherwise, when amino-acid letters are at least PROTEIN_LETTERS of the letters
    and the rare residue codes B J O U Z at most RARE_RESIDUES (a text of all letters alike,
    or random bytes, has a fifth of them);
  - "mixed" otherwise, and "none" without any letter.
A proteome's bases A C G T N are about a quarter of its residues and its amino-acid letters
about a third; even a protein made mostly of Gly, Ala and Thr (silk fibroin: about 76% of A C G
T) has a few percent of E F I L P Q. A genome's bases are all but its ambiguity codes.
"""

from fractions import Fraction

DNA = "DNA"
RNA = "RNA"
DNA_AND_RNA = "DNA and RNA"
NUCLEOTIDE = "nucleotide"
PROTEIN = "protein"
MIXED = "mixed"
NONE = "none"
NUCLEOTIDE_ALPHABETS = (DNA, RNA, DNA_AND_RNA, NUCLEOTIDE)

BASES = "ACGTUN"
AMINO_ACID_LETTERS = "EFIJLOPQXZ"
NUCLEOTIDE_BASES = Fraction(9, 10)
IUPAC_RICH_BASES = Fraction(1, 2)
NUCLEOTIDE_STRAY = Fraction(1, 1000)
PROTEIN_LETTERS = Fraction(1, 100)
RARE_RESIDUE_LETTERS = "BJOUZ"
RARE_RESIDUES = Fraction(1, 20)


def _count(counts, letters):
    return sum(counts.get(ord(letter), 0) + counts.get(ord(letter.lower()), 0) for letter in letters)


def alphabet_of(counts):
    """The alphabet of {byte value: count}, one of the names above."""
    letters = _count(counts, "ABCDEFGHIJKLMNOPQRSTUVWXYZ")
    if letters == 0:
        return NONE
    bases = Fraction(_count(counts, BASES), letters)
    amino = Fraction(_count(counts, AMINO_ACID_LETTERS), letters)
    if bases >= NUCLEOTIDE_BASES or (bases >= IUPAC_RICH_BASES and amino <= NUCLEOTIDE_STRAY):
        t, u = _count(counts, "T"), _count(counts, "U")
        if t and u:
            return DNA_AND_RNA
        return DNA if t else RNA if u else NUCLEOTIDE
    rare = Fraction(_count(counts, RARE_RESIDUE_LETTERS), letters)
    return PROTEIN if amino >= PROTEIN_LETTERS and rare <= RARE_RESIDUES else MIXED
