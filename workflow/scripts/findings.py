"""What in a collection needs a look first: for each file, the findings its row of the
composition table shows, each named and explained in one line, and the skipped files."""

from alphabet import DNA_AND_RNA, MIXED, NUCLEOTIDE_ALPHABETS, PROTEIN

STRAY_BYTES = "stray bytes"
T_AND_U = "U and T together"
GAPS = "gaps in a nucleotide file"
LOWER_CASE_PROTEIN = "lower case in a protein"
NO_RECORDS = "no records"
NO_SEQUENCE = "no sequence"
MIXED_ALPHABET = "neither nucleotide nor protein"
SKIPPED = "skipped"


def findings_of(row):
    """[(finding, one line that explains it)] for a row of the composition table (a dict)."""
    found = []
    if row["stray_bytes"]:
        found.append((STRAY_BYTES, f"bytes that are neither letters nor gaps nor stops: {row['stray_bytes']}"))
    if row["alphabet"] == DNA_AND_RNA:
        found.append((T_AND_U, f"both T ({int(row['T']) + int(row['t'])}) and U ({int(row['U']) + int(row['u'])}): "
                               "DNA and RNA in one file"))
    gaps = int(row["-"]) + int(row["."])
    if row["alphabet"] in NUCLEOTIDE_ALPHABETS and gaps:
        found.append((GAPS, f"{gaps} gap symbols (- and .): an alignment rather than a genome?"))
    if row["alphabet"] == PROTEIN and row["lower_case"] == "yes":
        found.append((LOWER_CASE_PROTEIN, "lower-case residues that a protein file rarely has"))
    if row["no_records"] == "yes":
        found.append((NO_RECORDS, "no line starts with '>': an empty file or not a FASTA file"))
    elif row["symbols"] == "0":
        found.append((NO_SEQUENCE, "records with headers and no sequence"))
    elif row["alphabet"] == MIXED:
        found.append((MIXED_ALPHABET, "the letters fit neither a nucleotide nor a protein alphabet"))
    return found
