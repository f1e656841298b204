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

from composition import COLUMNS, composition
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
        {"records": {"title": "Records", "description": "Records (lines starting with '>')",
                     "format": "{:,.0f}", "scale": scale("Blues")}},
        {"gc_percent": {"title": "GC %", "description": "G and C of the unambiguous bases A C G T U, either case",
                        "min": 0, "max": 100, "suffix": "%", "format": "{:,.1f}", "scale": scale("RdYlGn")}},
        {"soft_masked_percent": {"title": "Soft-masked %", "description": "a c g t u n of all A C G T U N, either case",
                                 "min": 0, "max": 100, "suffix": "%", "format": "{:,.1f}", "scale": scale("Purples")}},
        {"n": {"title": "N", "description": "N and n", "format": "{:,.0f}", "scale": scale("Oranges")}},
        {"non_iupac": {"title": "Stray bytes", "description": "A symbol that is not a letter, gap or stop",
                       "scale": False}},
        {"lower_case": {"title": "Lower case", "description": "Lower-case letters present", "scale": False}},
        {"no_records": {"title": "No records", "description": "No line starting with '>'", "scale": False}},
    ]
    data = {
        label: {
            "records": int(row["records"]),
            "gc_percent": percent(row["gc_share"]),
            "soft_masked_percent": percent(row["soft_masked_share"]),
            "n": int(row["N"]) + int(row["n"]),
            "non_iupac": row["non_iupac"],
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


def composition_plot(by_label, max_bars=DEFAULT_BARS):
    """The bar plot of each file's shares of the kinds of symbol; past max_bars files each bar
    adds up as many consecutive files (in the table's order) as it takes to stay within it.
    """
    labels = list(by_label)
    per_bar = -(-len(labels) // max_bars)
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
    if per_bar == 1:
        description = "Share of each kind of symbol in the sequences of each file (records not included)."
    else:
        description = (f"Share of each kind of symbol in the sequences, {per_bar} files to a bar in the order of the "
                       f"table (at most {max_bars} bars); composition.tsv has every file.")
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
        "description": "The sum of all tallysets (total.tally).",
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


def report_sections(composition_path, skipped_path, total_path, max_bars=DEFAULT_BARS):
    """{file name: section} for the custom-content files."""
    rows = read_table(composition_path, ("name",) + COLUMNS)
    skipped = read_table(skipped_path, SKIPPED_COLUMNS)
    total = read_tallyset(total_path)
    by_label = labelled(rows)
    sections = {
        PREFIX + "general_stats_mqc.json": general_statistics(by_label),
        PREFIX + "collection_mqc.json": collection_table(rows, skipped, total),
    }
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
