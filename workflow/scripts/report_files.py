#!/usr/bin/env python3
"""Writes the report's MultiQC custom content from the composition table, the sum and the
skipped files: what needs a look first, the statistics of each file, the whole collection, a
composition plot for each kind of alphabet and, when files were skipped, a table of them.

The sections go into one MultiQC configuration file (custom_data), in the order the page shows
them: MultiQC takes the names of such sections as they are, where a custom-content file would
have each name cut at its last "/" and trimmed. The file is ASCII, every other character
escaped, whatever the locale that MultiQC reads it in. Drawing the plots needs matplotlib and
writing the file PyYAML, both of which MultiQC itself needs.
"""

import argparse
import os
import sys

from composition import COLUMNS, composition
from listing import SKIPPED_COLUMNS
from outputs import written
from report_tables import PAGE_ROWS, collection_table, findings_table, skipped_table, statistics_table
from tallyset import RECORD_MARKER, TallysetError, read_tallyset
from tsv import TableError, read_table

SECTIONS_FILE = "zendrel_sections.yaml"
# MultiQC draws a bar plot one rectangle at a time, and a page of thousands of bars helps no
# one: past this many files of an alphabet, its plot is the spread instead.
DEFAULT_BARS = 200


def report_sections(composition_path, skipped_path, total_path, max_bars=DEFAULT_BARS):
    """[section] in the page's order."""
    # Imported here, as matplotlib is, so that --help and a missing library's message need neither.
    from report_composition import composition_sections

    rows = read_table(composition_path, ("name",) + COLUMNS)
    skipped = read_table(skipped_path, SKIPPED_COLUMNS)
    total = read_tallyset(total_path)
    values = dict(zip(COLUMNS, composition(total)))
    symbols = sum(count for symbol, count in total.items() if symbol != RECORD_MARKER)
    sections = [findings_table(rows, skipped)]
    if rows and len(rows) <= PAGE_ROWS:
        sections.append(statistics_table(rows))
    sections.append(collection_table(rows, skipped, int(values["records"]), symbols, values["stray_bytes"]))
    sections += composition_sections(rows, max_bars)
    if skipped:
        sections.append(skipped_table(skipped))
    return sections


def sections_text(sections):
    """The MultiQC configuration that holds the sections, in their order."""
    import yaml

    settings = {"custom_data": {section["id"]: section for section in sections},
                "custom_content": {"order": [section["id"] for section in sections]}}
    # libyaml's writer where PyYAML has it, much faster than the pure-Python one.
    dumper = getattr(yaml, "CSafeDumper", yaml.SafeDumper)
    return yaml.dump(settings, Dumper=dumper, sort_keys=False, allow_unicode=False, width=100)


def run(composition_path, skipped_path, total_path, directory, max_bars=DEFAULT_BARS, messages=sys.stderr):
    try:
        sections = report_sections(composition_path, skipped_path, total_path, max_bars)
        text = sections_text(sections)
    except ImportError as error:
        print(f"The report's plots need matplotlib and its files PyYAML, as MultiQC does: {error}", file=messages)
        return 1
    except OSError as error:
        print(f'Can\'t read "{error.filename}": {error.strerror}', file=messages)
        return 1
    except (TableError, TallysetError, UnicodeDecodeError) as error:
        print(error, file=messages)
        return 1
    return 0 if written(os.path.join(directory, SECTIONS_FILE), text.encode("ascii"), messages=messages) else 1


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--composition", required=True, metavar="TSV", help="the composition table")
    parser.add_argument("--skipped", required=True, metavar="TSV", help="the skipped files (name, path, message)")
    parser.add_argument("--total", required=True, metavar="TALLYSET", help="the sum of the tallysets")
    parser.add_argument("--out", required=True, metavar="DIR", help=f"directory for {SECTIONS_FILE}")
    parser.add_argument("--bars", type=int, default=DEFAULT_BARS, metavar="N",
                        help=f"most bars in a composition plot ({DEFAULT_BARS})")
    arguments = parser.parse_args(argv)
    if arguments.bars < 1:
        parser.error("--bars must be at least 1")
    return run(arguments.composition, arguments.skipped, arguments.total, arguments.out, arguments.bars)


def run_from_workflow(job):
    # The engine's script interface, so that the plots are drawn by a Python that has MultiQC's
    # libraries (the engine's own, or the rule's environment), whatever python3 PATH finds.
    with open(job.log[0], "w", encoding="utf-8") as log:
        return run(job.input.composition, job.input.skipped, job.input.total, job.output[0], job.params.bars,
                   messages=log)


if __name__ == "__main__":
    # Run by the workflow engine's script directive, which defines the job as "snakemake".
    if "snakemake" in globals():
        sys.exit(run_from_workflow(globals()["snakemake"]))
    sys.exit(main())
