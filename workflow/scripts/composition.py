"""What a tallyset says about a file's sequences, as the columns of the composition table."""

from fractions import Fraction

from alphabet import NUCLEOTIDE_ALPHABETS, PROTEIN, alphabet_of
from tallyset import RECORD_MARKER

BASES = "ACGTU"
SOFT_MASKED_BASES = BASES.lower()
AMBIGUOUS_BASES = "RYSWKMBDHV" + "RYSWKMBDHV".lower()
GAPS_AND_STOP = "-.*"
COUNTED = BASES + SOFT_MASKED_BASES + "Nn"
LOWER_CASE = frozenset(range(ord("a"), ord("z") + 1))
LETTERS = frozenset(range(ord("A"), ord("Z") + 1)) | LOWER_CASE
# Every letter is a nucleotide or an amino-acid code of the IUPAC alphabets, and so are the
# gap and stop symbols; anything else in a sequence is a stray byte.
IUPAC = LETTERS | frozenset(map(ord, GAPS_AND_STOP))
_NAMED = frozenset(map(ord, COUNTED + AMBIGUOUS_BASES + GAPS_AND_STOP)) | {RECORD_MARKER}

# Residue codes beyond the twenty: selenocysteine U, pyrrolysine O, and the ambiguous B Z J.
NONSTANDARD_RESIDUES = "UOBZJ"
COLUMNS = (
    ("records", "alphabet", "symbols")
    + tuple(COUNTED)
    + ("other_iupac",)
    + tuple(GAPS_AND_STOP)
    + ("other_symbols", "gc_share", "soft_masked_share", "n_share", "residues", "x_residues",
       "nonstandard_residues", "stray_bytes", "non_iupac", "lower_case", "no_records")
)
SHARE_PLACES = 4


def symbol_text(symbol):
    """A byte value as the other_symbols list shows it: printable ASCII as itself, the space,
    the backslash and bytes 127 to 255 as \\xNN, so that the list is ASCII and splits at spaces.
    """
    if 32 < symbol < 127 and symbol != ord("\\"):
        return chr(symbol)
    return f"\\x{symbol:02x}"


def share(part, whole):
    """part / whole to four places, rounded half to even from the exact fraction, or "" when
    whole is 0."""
    if whole == 0:
        return ""
    scale = 10**SHARE_PLACES
    rounded = round(Fraction(part * scale, whole))
    return f"{rounded // scale}.{rounded % scale:0{SHARE_PLACES}d}"


def composition(counts):
    """The composition table's columns (COLUMNS, as text) for {byte value: count}."""
    def n(symbols):
        return sum(counts.get(ord(s), 0) for s in symbols)

    alphabet = alphabet_of(counts)
    nucleotide = alphabet in NUCLEOTIDE_ALPHABETS
    # Ambiguity codes are a nucleotide file's; in any other file those letters are residues or
    # just letters, each listed with its count.
    named = _NAMED if nucleotide else _NAMED - frozenset(map(ord, AMBIGUOUS_BASES))
    other = [(s, c) for s, c in sorted(counts.items()) if c and s not in named]
    lower = sum(c for s, c in counts.items() if s in LOWER_CASE)
    stray = [s for s, c in sorted(counts.items()) if c and s not in IUPAC and s != RECORD_MARKER]
    protein = alphabet == PROTEIN
    letters = sum(c for s, c in counts.items() if s in LETTERS)
    values = {"records": counts.get(RECORD_MARKER, 0), "alphabet": alphabet,
              "symbols": sum(c for s, c in counts.items() if s != RECORD_MARKER)}
    values.update((s, n(s)) for s in COUNTED + GAPS_AND_STOP)
    values["other_iupac"] = n(AMBIGUOUS_BASES) if nucleotide else ""
    values["other_symbols"] = " ".join(f"{symbol_text(s)}:{c}" for s, c in other)
    values["gc_share"] = share(n("GCgc"), n(BASES + SOFT_MASKED_BASES)) if nucleotide else ""
    values["soft_masked_share"] = share(n(SOFT_MASKED_BASES + "n"), n(COUNTED)) if nucleotide else ""
    values["n_share"] = share(n("Nn"), letters) if nucleotide else ""
    values["residues"] = letters if protein else ""
    values["x_residues"] = n("Xx") if protein else ""
    values["nonstandard_residues"] = n(NONSTANDARD_RESIDUES + NONSTANDARD_RESIDUES.lower()) if protein else ""
    values["stray_bytes"] = " ".join(f"\\x{s:02x}" for s in stray)
    values["non_iupac"] = bool(stray)
    values["lower_case"] = lower > 0
    values["no_records"] = values["records"] == 0
    return [_text(values[column]) for column in COLUMNS]


def _text(value):
    if isinstance(value, bool):
        return "yes" if value else "no"
    return str(value)
