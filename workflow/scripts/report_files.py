#!/usr/bin/env python3
"""Writes the report's MultiQC custom-content files from the composition table, the sum and the
skipped files: a general-statistics table, a composition bar plot with one bar per file, a
table of the whole collection and, when files were skipped, a table of them.

The files are the "_mqc.json" kind, which MultiQC reads without guessing at types, so that a
name such as "1" or "#x.fa" stays a name. The report shows a few characters of a name as
look-alikes (LABEL_SUBSTITUTES); composition.tsv and the other files keep names exact.
"""

import argparse
import json
import os
import sys

import html

from composition import COLUMNS, composition
from findings import SKIPPED as SKIPPED_FINDING
from findings import findings_of
from listing import SKIPPED_COLUMNS
from outputs import written
from tallyset import TallysetError, read_tallyset
from tsv import TableError, read_table

PREFIX = "zendrel_"
# Kinds of symbol in the composition plot: the columns of composition.tsv each adds up, and
# its colour. Soft-masked bases share one pale kind, so that masking reads at a glance.
BAR_CATEGORIES = (
    ("A", ("A",), "#2e7d32"), ("C", ("C",), "#1565c0"), ("G", ("G",), "#f9a825"), ("T", ("T",), "#c62828"),
    ("U", ("U",), "#6a1b9a"), ("soft-masked a c g t u", tuple("acgtu"), "#b0bec5"), ("N n", ("N", "n"), "#424242"),
    ("other IUPAC codes", ("other_iupac",), "#8d6e63"), ("gaps and stop - . *", ("-", ".", "*"), "#00838f"),
    ("other symbols", ("other_symbols",), "#e91e63"),
)
# MultiQC draws a flat bar plot one rectangle at a time, a few milliseconds each; a bound on
# the bars keeps the report's time from growing with the collection.
DEFAULT_BARS = 200
# MultiQC writes every row of a table into the page, and a browser lays each out before it shows
# the page: past this many files the per-file table is composition.tsv alone, beside the report,
# and the first section keeps this many findings.
PAGE_ROWS = 1000
# MultiQC works out a colour for each cell of a coloured table column, about half a
# millisecond each; a larger table has plain columns, so that it takes seconds, not minutes.
MAX_COLOURED_ROWS = 1000


# MultiQC writes names and table values into the page without escaping them (names inside an
# attribute too), keeps only the last "/"-separated part of a sample name, and its plots take
# text between two "$" for a formula. Look-alikes keep such text whole, harmless to the page
# and drawable.
_PAGE_LOOK_ALIKES = {"<": "\u2039", ">": "\u203a", "&": "\uff06"}
TEXT_SUBSTITUTES = str.maketrans(_PAGE_LOOK_ALIKES)
LABEL_SUBSTITUTES = str.maketrans(_PAGE_LOOK_ALIKES | {'"': "\uff02", "/": "\u2215", "$": "\uff04"})


class ReportError(Exception):
    """Input the report cannot be made from; the message says which and why."""


def report_text(text):
    """A table value as the report shows it."""
    return text.translate(TEXT_SUBSTITUTES)


def report_label(name):
    """The name as the report shows it; MultiQC would trim its blanks."""
    return name.translate(LABEL_SUBSTITUTES).strip()


def labelled(rows):
    """{label: row}; two names that the report would show alike are an error."""
    by_label = {}
    for row in rows:
        label = report_label(row["name"])
        if label in by_label:
            raise ReportError(f'"{by_label[label]["name"]}" and "{row["name"]}" would have the same '
                              f'name in the report, "{label}"')
        by_label[label] = row
    return by_label


def other_total(other_symbols):
    return sum(int(item.rsplit(":", 1)[1]) for item in other_symbols.split())


def percent(share):
    return round(float(share) * 100, 2) if share else None


def general_statistics(by_label):
    def scale(colours):
        return colours if len(by_label) <= MAX_COLOURED_ROWS else False

    columns = [
        {"alphabet": {"title": "Alphabet", "description": "DNA, RNA, DNA and RNA, nucleotide, protein, mixed or "
                      "none, from the file's letters (README: Alphabet)", "scale": False}},
        {"records": {"title": "Records", "description": "Records (lines starting with '>')",
                     "format": "{:,.0f}", "scale": scale("Blues")}},
        {"symbols": {"title": "Symbols", "description": "Symbols counted in the sequences, bytes 32 to 255",
                     "format": "{:,.0f}", "scale": False}},
        {"gc_percent": {"title": "GC %", "description": "G and C of the unambiguous bases A C G T U, either case",
                        "min": 0, "max": 100, "suffix": "%", "format": "{:,.1f}", "scale": scale("RdYlGn")}},
        {"soft_masked_percent": {"title": "Soft-masked %", "description": "a c g t u n of all A C G T U N, either case",
                                 "min": 0, "max": 100, "suffix": "%", "format": "{:,.1f}", "scale": scale("Purples")}},
        {"n": {"title": "N", "description": "N and n, in a nucleotide file", "format": "{:,.0f}",
               "scale": scale("Oranges")}},
        {"n_percent": {"title": "N %", "description": "N and n of the letters, in a nucleotide file", "min": 0,
                       "max": 100, "suffix": "%", "format": "{:,.2f}", "scale": False}},
        {"ambiguity": {"title": "Ambiguity codes", "description": "R Y S W K M B D H V in either case, in a "
                       "nucleotide file", "format": "{:,.0f}", "scale": False}},
        {"gaps": {"title": "Gaps", "description": "- and .", "format": "{:,.0f}", "scale": False}},
        {"residues": {"title": "Residues", "description": "Letters of a protein file", "format": "{:,.0f}",
                      "scale": False}},
        {"x_residues": {"title": "X", "description": "X and x, in a protein file", "format": "{:,.0f}",
                        "scale": False}},
        {"stops": {"title": "Stops *", "description": "Stop symbols, in a protein file", "format": "{:,.0f}",
                   "scale": False}},
        {"nonstandard": {"title": "U O B Z J", "description": "Residue codes beyond the twenty, in a protein file",
                         "format": "{:,.0f}", "scale": False}},
        {"stray_bytes": {"title": "Stray bytes", "description": "Symbols that are not a letter, gap or stop",
                         "scale": False}},
        {"lower_case": {"title": "Lower case", "description": "Lower-case letters present", "scale": False}},
        {"no_records": {"title": "No records", "description": "No line starting with '>'", "scale": False}},
    ]
    def nucleotide(row, value):
        return value if row["gc_share"] else None

    def protein(row, value):
        return value if row["residues"] else None

    data = {
        label: {
            "alphabet": row["alphabet"],
            "records": int(row["records"]),
            "symbols": int(row["symbols"]),
            "gc_percent": percent(row["gc_share"]),
            "soft_masked_percent": percent(row["soft_masked_share"]),
            "n": nucleotide(row, int(row["N"]) + int(row["n"])),
            "n_percent": percent(row["n_share"]),
            "ambiguity": nucleotide(row, int(row["other_iupac"])),
            "gaps": int(row["-"]) + int(row["."]),
            "residues": protein(row, int(row["residues"] or 0)),
            "x_residues": protein(row, int(row["x_residues"] or 0)),
            "stops": protein(row, int(row["*"])),
            "nonstandard": protein(row, int(row["nonstandard_residues"] or 0)),
            "stray_bytes": row["stray_bytes"] or "none",
            "lower_case": row["lower_case"],
            "no_records": row["no_records"],
        }
        for label, row in by_label.items()
    }
    for label, values in data.items():
        data[label] = {key: value for key, value in values.items() if value is not None}
    return {"id": PREFIX + "general_stats", "plot_type": "generalstats", "namespace": "zendrel",
            "pconfig": columns, "data": data}


def bar_counts(row):
    """{kind: symbols} for a row of the composition table."""
    def count(column):
        return other_total(row[column]) if column == "other_symbols" else int(row[column])

    return {kind: sum(count(column) for column in columns) for kind, columns, _ in BAR_CATEGORIES}


def gc_distribution(by_label):
    """The plot for a collection past the bound on bars: how many nucleotide files have each
    whole percent of GC, so that a file far from the rest stands as a bar of its own rather
    than vanishing into a bar of a hundred files."""
    bins = {}
    for row in by_label.values():
        if row["gc_share"]:
            # Shares are exact to four places: the percent is their first two, 100 % in the last bin.
            number = min(99, int(row["gc_share"].replace(".", "")[:3]))
            bins[number] = bins.get(number, 0) + 1
    return {
        "id": PREFIX + "composition",
        "section_name": "GC of the nucleotide files",
        "description": (f"How many of the {sum(bins.values()):,} nucleotide files have each percent of GC (files past "
                        "the bound on bars, report_bars, get this plot instead of one bar each); the files "
                        "with stray bytes and other findings are in the first section, every file in "
                        "composition.tsv."),
        "plot_type": "bargraph",
        "pconfig": {"id": PREFIX + "composition_plot", "title": "Zendrel: nucleotide files by GC %",
                    "ylab": "files", "cpswitch": False},
        "categories": {"files": {"name": "files", "color": "#1565c0"}},
        # The count is in the label too: a lone file is a bar too short to see beside thousands.
        "data": {f"GC {number}\u2013{number + 1} %: {count:,} {'file' if count == 1 else 'files'}": {"files": count}
                 for number, count in sorted(bins.items())},
    }


def composition_plot(by_label, max_bars=DEFAULT_BARS):
    """The bar plot of each file's shares of the kinds of symbol, one bar per file; past
    max_bars files, the distribution of GC instead."""
    labels = list(by_label)
    if len(labels) > max_bars:
        return gc_distribution(by_label)
    per_bar = 1
    bars = {}
    for start in range(0, len(labels), per_bar):
        group = labels[start : start + per_bar]
        counts = {kind: 0 for kind, _, _ in BAR_CATEGORIES}
        for label in group:
            for kind, count in bar_counts(by_label[label]).items():
                counts[kind] += count
        bar = group[0] if len(group) == 1 else f"{group[0]} and {len(group) - 1} more"
        whole = sum(counts.values())
        bars[bar] = {kind: 100 * count / whole if whole else 0 for kind, count in counts.items()}
    present = [category for category in BAR_CATEGORIES if any(values[category[0]] for values in bars.values())]
    description = "Share of each kind of symbol in the sequences of each file (records not included)."
    return {
        "id": PREFIX + "composition",
        "section_name": "Composition",
        "description": description,
        "plot_type": "bargraph",
        "pconfig": {"id": PREFIX + "composition_plot", "title": "Zendrel: symbols per file",
                    "ylab": "% of the symbols", "ymax": 100, "cpswitch": False},
        "categories": {kind: {"name": kind, "color": colour} for kind, _, colour in present},
        "data": {bar: {kind: values[kind] for kind, _, _ in present} for bar, values in bars.items()},
    }


def collection_table(rows, skipped, total):
    values = dict(zip(COLUMNS, composition(total)))
    symbols = sum(count for symbol, count in total.items() if symbol != ord(">"))
    row = {
        "files": len(rows),
        "skipped": len(skipped),
        "records": int(values["records"]),
        "symbols": symbols,
        "gc_percent": percent(values["gc_share"]),
        "soft_masked_percent": percent(values["soft_masked_share"]),
        "stray_bytes": values["non_iupac"],
    }
    headers = {
        "files": {"title": "Files tallied", "format": "{:,.0f}"},
        "skipped": {"title": "Files skipped", "format": "{:,.0f}"},
        "records": {"title": "Records", "format": "{:,.0f}"},
        "symbols": {"title": "Symbols", "description": "Symbols counted in the sequences, bytes 32 to 255",
                    "format": "{:,.0f}"},
        "gc_percent": {"title": "GC %", "suffix": "%", "format": "{:,.1f}", "min": 0, "max": 100},
        "soft_masked_percent": {"title": "Soft-masked %", "suffix": "%", "format": "{:,.1f}", "min": 0, "max": 100},
        "stray_bytes": {"title": "Stray bytes", "scale": False},
    }
    return {
        "id": PREFIX + "collection",
        "section_name": "Whole collection",
        "description": "The sum of all tallysets (total.tally)." + (
            "" if len(rows) <= PAGE_ROWS else
            f" The collection has more than {PAGE_ROWS:,} files: the table of every file is composition.tsv, in "
            "the folder above this report's, rather than a table here."),
        "plot_type": "table",
        "pconfig": {"id": PREFIX + "collection_table", "col1_header": "Collection", "scale": False},
        "headers": headers,
        "data": {"all files": {key: value for key, value in row.items() if value is not None}},
    }


def skipped_table(skipped):
    by_label = labelled(skipped)
    return {
        "id": PREFIX + "skipped",
        "section_name": "Skipped files",
        "description": "Files that zendrel could not tally; they are in no other section and not in the sum.",
        "plot_type": "table",
        "pconfig": {"id": PREFIX + "skipped_table", "col1_header": "File", "scale": False},
        "headers": {"path": {"title": "Path", "scale": False}, "message": {"title": "Message", "scale": False}},
        "data": {
            label: {"path": report_text(row["path"]), "message": report_text(row["message"])}
            for label, row in by_label.items()
        },
    }


def findings_table(rows, skipped):
    """The section at the top: one row for each finding of each file, in the table's order, and
    the skipped files; or one row that says there is none. Rows are numbered, and the file's
    name is a column of its own, escaped for the page, since MultiQC writes a row's name and
    its cells into the page as they are.
    """
    found = [(row["name"], SKIPPED_FINDING, f"zendrel could not tally it: {row['message']}") for row in skipped]
    found += [(row["name"], finding, explanation) for row in rows for finding, explanation in findings_of(row)]
    if found:
        description = (f"{len(found)} findings in {len({name for name, _, _ in found})} files: each file with "
                       "something to look at, and what it is. Every other file has none.")
        if len(found) > PAGE_ROWS:
            description += f" The first {PAGE_ROWS} are shown; composition.tsv and skipped.tsv have them all."
            found = found[:PAGE_ROWS]
    else:
        description = "No file has a finding: no stray bytes, no U with T, no gaps in a nucleotide file, no " \
                      "lower-case protein, no file without records or sequence, nothing skipped."
        found = [("", "none", "every file looks as its alphabet says it should")]
    width = len(str(len(found)))
    return {
        "id": PREFIX + "findings",
        "section_name": "What needs a look first",
        "description": description,
        "plot_type": "table",
        "pconfig": {"id": PREFIX + "findings_table", "col1_header": "#", "scale": False},
        "headers": {"file": {"title": "File", "scale": False}, "finding": {"title": "Finding", "scale": False},
                    "explanation": {"title": "What it means", "scale": False}},
        "data": {f"{number:0{width}d}": {"file": html.escape(name), "finding": finding,
                                          "explanation": html.escape(explanation)}
                 for number, (name, finding, explanation) in enumerate(found, start=1)},
    }


def report_sections(composition_path, skipped_path, total_path, max_bars=DEFAULT_BARS):
    """{file name: section} for the custom-content files."""
    rows = read_table(composition_path, ("name",) + COLUMNS)
    skipped = read_table(skipped_path, SKIPPED_COLUMNS)
    total = read_tallyset(total_path)
    by_label = labelled(rows)
    sections = {
        PREFIX + "findings_mqc.json": findings_table(rows, skipped),
        PREFIX + "collection_mqc.json": collection_table(rows, skipped, total),
    }
    if len(rows) <= PAGE_ROWS:
        sections[PREFIX + "general_stats_mqc.json"] = general_statistics(by_label)
    if rows:
        sections[PREFIX + "composition_mqc.json"] = composition_plot(by_label, max_bars)
    if skipped:
        sections[PREFIX + "skipped_mqc.json"] = skipped_table(skipped)
    return sections


def run(composition_path, skipped_path, total_path, directory, max_bars=DEFAULT_BARS):
    try:
        sections = report_sections(composition_path, skipped_path, total_path, max_bars)
    except OSError as error:
        print(f'Can\'t read "{error.filename}": {error.strerror}', file=sys.stderr)
        return 1
    except (ReportError, TableError, TallysetError, UnicodeDecodeError) as error:
        print(error, file=sys.stderr)
        return 1
    for file_name, section in sections.items():
        path = os.path.join(directory, file_name)
        if not written(path, json.dumps(section, ensure_ascii=False, indent=1).encode("utf-8")):
            return 1
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--composition", required=True, metavar="TSV", help="the composition table")
    parser.add_argument("--skipped", required=True, metavar="TSV", help="the skipped files (name, path, message)")
    parser.add_argument("--total", required=True, metavar="TALLYSET", help="the sum of the tallysets")
    parser.add_argument("--out", required=True, metavar="DIR", help="directory for the _mqc.json files")
    parser.add_argument("--bars", type=int, default=DEFAULT_BARS, metavar="N",
                        help=f"most bars in the composition plot ({DEFAULT_BARS})")
    arguments = parser.parse_args(argv)
    if arguments.bars < 1:
        parser.error("--bars must be at least 1")
    return run(arguments.composition, arguments.skipped, arguments.total, arguments.out, arguments.bars)


if __name__ == "__main__":
    sys.exit(main())
