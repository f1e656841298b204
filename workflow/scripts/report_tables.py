"""The report's tables, as MultiQC custom-content sections: what needs a look first, the
statistics of each file, the whole collection, and the skipped files.

MultiQC writes a row's name and its cells into the page as they are, so each is HTML-escaped
here; names are written as report_names shows them.
"""

import html

from alphabet import NUCLEOTIDE_ALPHABETS, PROTEIN
from composition import share
from findings import SKIPPED as SKIPPED_FINDING
from findings import findings_of
from report_names import shown

PREFIX = "zendrel_"
# MultiQC writes every row of a table into the page, and a browser lays each out before it shows
# the page: past this many files the per-file table is composition.tsv alone, beside the report,
# and the first section keeps this many findings.
PAGE_ROWS = 1000
# MultiQC works out a colour for each cell of a coloured table column, about half a
# millisecond each; a larger table has plain columns, so that it takes seconds, not minutes.
MAX_COLOURED_ROWS = 1000
# The workflow's tables sit in the folder above the report's; a link opens or downloads one.
COMPOSITION_LINK = '<a href="../composition.tsv">composition.tsv</a>'


def page_text(text):
    """Text for a cell or a row's name: as it reads, escaped for the page."""
    return html.escape(text)


def page_name(name):
    """A file's name for a cell or a row's name: as report_names shows it, escaped for the page."""
    return html.escape(shown(name))


def counted(number, noun):
    """ "1 file", "2 files"."""
    return f"{number:,} {noun if number == 1 else noun + 's'}"


def percent(share_text):
    return round(float(share_text) * 100, 2) if share_text else None


def _table(section_id, heading, description, first_column, headers, data):
    # MultiQC orders the columns of a table from a configuration file by title, save for their
    # placement: the headers' order is made their placement. A column without a number format
    # holds text, which MultiQC would write as a number where it reads as one ("12" as 12.0).
    headers = {key: {"format": "{}"} | header | {"placement": number}
               for number, (key, header) in enumerate(headers.items(), start=1)}
    return {"id": PREFIX + section_id, "section_name": heading, "description": description, "plot_type": "table",
            "pconfig": {"id": PREFIX + section_id + "_table", "col1_header": first_column, "scale": False},
            "headers": headers, "data": data}


def findings_table(rows, skipped):
    """The section at the top: one row for each finding of each file, in the table's order, and
    the skipped files first; or one row that says there is none. Rows are numbered, the file's
    name a column of its own."""
    found = [(row["name"], SKIPPED_FINDING, f"zendrel could not tally it: {row['message']}") for row in skipped]
    found += [(row["name"], finding, explanation) for row in rows for finding, explanation in findings_of(row)]
    if found:
        files = len({name for name, _, _ in found})
        description = (f"{counted(len(found), 'finding')} in {counted(files, 'file')}: each file with something "
                       "to look at, and what it is. Every other file has none.")
        if len(found) > PAGE_ROWS:
            description += (f" The first {PAGE_ROWS:,} are shown; {COMPOSITION_LINK} and "
                            '<a href="../skipped.tsv">skipped.tsv</a> have them all.')
            found = found[:PAGE_ROWS]
        cells = [(page_name(name), finding, page_text(explanation)) for name, finding, explanation in found]
    else:
        description = "No file has a finding: no stray bytes, no U with T, no gaps in a nucleotide file, no " \
                      "lower-case protein, no file without records or sequence, nothing skipped."
        cells = [("", "none", "every file looks as its alphabet says it should")]
    width = len(str(len(cells)))
    headers = {"file": {"title": "File", "scale": False}, "finding": {"title": "Finding", "scale": False},
               "explanation": {"title": "What it means", "scale": False}}
    data = {f"{number:0{width}d}": {"file": name, "finding": finding, "explanation": explanation}
            for number, (name, finding, explanation) in enumerate(cells, start=1)}
    return _table("findings", "What needs a look first", description, "#", headers, data)


def _statistics_headers(coloured):
    def scale(colours):
        return colours if coloured else False

    return {
        "alphabet": {"title": "Alphabet", "description": "DNA, RNA, DNA and RNA, nucleotide, protein, mixed or none, "
                     "from the file's letters (README: Alphabet)"},
        "records": {"title": "Records", "description": "Records (lines starting with '>')", "format": "{:,.0f}",
                    "scale": scale("Blues")},
        "symbols": {"title": "Symbols", "description": "Symbols counted in the sequences, bytes 32 to 255",
                    "format": "{:,.0f}"},
        "gc_percent": {"title": "GC %", "description": "G and C of the unambiguous bases A C G T U, either case, in a "
                       "nucleotide file", "min": 0, "max": 100, "suffix": "%", "format": "{:,.1f}",
                       "scale": scale("RdYlGn")},
        "soft_masked_percent": {"title": "Soft-masked %", "description": "a c g t u n of all A C G T U N, either "
                                "case, in a nucleotide file", "min": 0, "max": 100, "suffix": "%",
                                "format": "{:,.1f}", "scale": scale("Purples")},
        "n": {"title": "N", "description": "N and n, in a nucleotide file", "format": "{:,.0f}",
              "scale": scale("Oranges")},
        "n_percent": {"title": "N %", "description": "N and n of the letters, in a nucleotide file", "min": 0,
                      "max": 100, "suffix": "%", "format": "{:,.2f}"},
        "ambiguity": {"title": "Ambiguity codes", "description": "R Y S W K M B D H V in either case, in a "
                      "nucleotide file", "format": "{:,.0f}"},
        "gaps": {"title": "Gaps", "description": "- and .", "format": "{:,.0f}"},
        "residues": {"title": "Residues", "description": "Letters of a protein file", "format": "{:,.0f}"},
        "x_residues": {"title": "X", "description": "X and x, in a protein file", "format": "{:,.0f}"},
        "stops": {"title": "Stops *", "description": "Stop symbols, in a protein file", "format": "{:,.0f}"},
        "nonstandard": {"title": "U O B Z J", "description": "Residue codes beyond the twenty, in a protein file",
                        "format": "{:,.0f}"},
        "stray_bytes": {"title": "Stray bytes", "description": "Symbols that are not a letter, gap or stop"},
        "lower_case": {"title": "Lower case", "description": "Lower-case letters present"},
        "no_records": {"title": "No records", "description": "No line starting with '>'"},
    }


def _statistics(row):
    nucleotide = row["alphabet"] in NUCLEOTIDE_ALPHABETS
    protein = row["alphabet"] == PROTEIN
    values = {
        "alphabet": row["alphabet"],
        "records": int(row["records"]),
        "symbols": int(row["symbols"]),
        "gc_percent": percent(row["gc_share"]),
        "soft_masked_percent": percent(row["soft_masked_share"]),
        "n": int(row["N"]) + int(row["n"]) if nucleotide else None,
        "n_percent": percent(row["n_share"]),
        "ambiguity": int(row["other_iupac"]) if nucleotide else None,
        "gaps": int(row["-"]) + int(row["."]),
        "residues": int(row["residues"]) if protein else None,
        "x_residues": int(row["x_residues"]) if protein else None,
        "stops": int(row["*"]) if protein else None,
        "nonstandard": int(row["nonstandard_residues"]) if protein else None,
        "stray_bytes": row["stray_bytes"] or "none",
        "lower_case": row["lower_case"],
        "no_records": row["no_records"],
    }
    return {key: value for key, value in values.items() if value is not None}


def statistics_table(rows):
    """A row for each file: its alphabet, and the statistics of that alphabet (the general
    statistics, as a section of its own, so that it comes after the first section)."""
    headers = _statistics_headers(len(rows) <= MAX_COLOURED_ROWS)
    data = {page_name(row["name"]): _statistics(row) for row in rows}
    return _table("statistics", "General statistics", f"Each file ({counted(len(rows), 'file')}), the statistics "
                  "of its alphabet only: GC, masking, N and ambiguity codes for nucleotide files, residues for protein "
                  "files. The same, with every count, is in composition.tsv.", "File", headers, data)


def collection_table(rows, skipped, records, symbols, stray_bytes):
    """The whole collection: its files by alphabet, and GC and masking over its nucleotide files,
    whose A C G T U alone are bases."""
    alphabets = {}
    for row in rows:
        alphabets[row["alphabet"]] = alphabets.get(row["alphabet"], 0) + 1
    nucleotide = [row for row in rows if row["alphabet"] in NUCLEOTIDE_ALPHABETS]

    def total(columns):
        return sum(int(row[column]) for row in nucleotide for column in columns)

    values = {
        "files": len(rows),
        "skipped": len(skipped),
        "alphabets": ", ".join(f"{alphabet} {count:,}" for alphabet, count in sorted(alphabets.items())) or "none",
        "records": records,
        "symbols": symbols,
        "gc_percent": percent(share(total("GCgc"), total("ACGTUacgtu"))),
        "soft_masked_percent": percent(share(total("acgtun"), total("ACGTUNacgtun"))),
        "stray_bytes": stray_bytes or "none",
    }
    headers = {
        "files": {"title": "Files tallied", "format": "{:,.0f}"},
        "skipped": {"title": "Files skipped", "format": "{:,.0f}"},
        "alphabets": {"title": "Files by alphabet"},
        "records": {"title": "Records", "format": "{:,.0f}"},
        "symbols": {"title": "Symbols", "description": "Symbols counted in the sequences, bytes 32 to 255",
                    "format": "{:,.0f}"},
        "gc_percent": {"title": "GC % (nucleotide files)", "suffix": "%", "format": "{:,.1f}", "min": 0, "max": 100},
        "soft_masked_percent": {"title": "Soft-masked % (nucleotide files)", "suffix": "%", "format": "{:,.1f}",
                                "min": 0, "max": 100},
        "stray_bytes": {"title": "Stray bytes"},
    }
    description = "The sum of all tallysets (total.tally); GC and masking over the nucleotide files only."
    if len(rows) > PAGE_ROWS:
        description += (f" The collection has more than {PAGE_ROWS:,} files: the table of every file is "
                        f"{COMPOSITION_LINK}, in the folder above this report's, rather than a table here.")
    data = {"all files": {key: value for key, value in values.items() if value is not None}}
    return _table("collection", "Whole collection", description, "Collection", headers, data)


def skipped_table(skipped):
    headers = {"path": {"title": "Path"}, "message": {"title": "Message"}}
    data = {page_name(row["name"]): {"path": page_name(row["path"]), "message": page_text(row["message"])}
            for row in skipped}
    return _table("skipped", "Skipped files", "Files that zendrel could not tally; they are in no other section "
                  "and not in the sum.", "File", headers, data)
