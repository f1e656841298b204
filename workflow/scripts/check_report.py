#!/usr/bin/env python3
"""Checks that a MultiQC report shows every section of its custom content, with every row.

MultiQC leaves out an input it cannot read, or one past its size limit, with at most a line in
its log and an exit status of 0; this turns that into a failure that names the section. It
reads what MultiQC says it drew from its own data file (multiqc_data.json, in the report's
data directory): the general statistics' rows, and the data saved for each plot and table.
"""

import argparse
import json
import os
import sys

SAVED_PREFIX = "multiqc_"


def missing_sections(data, sections):
    """Messages for each section (the parsed _mqc.json files) that MultiQC's data (the parsed
    multiqc_data.json) does not show whole.
    """
    problems = []
    for file_name, section in sorted(sections.items()):
        expected = set(section.get("data", {}))
        if section.get("plot_type") == "generalstats":
            shown = set().union(*data.get("report_general_stats_data", [{}]))
            what = "the general statistics"
        else:
            key = SAVED_PREFIX + section["pconfig"]["id"]
            saved = data.get("report_saved_raw_data", {})
            if key not in saved:
                problems.append(f'{file_name}: the report has no "{section["pconfig"]["id"]}"')
                continue
            shown = set(saved[key])
            what = f'"{section["pconfig"]["id"]}"'
        if shown != expected:
            problems.append(f"{file_name}: {what} show {len(shown & expected)} of {len(expected)} rows")
    return problems


def load_json(path):
    """The parsed JSON file at path. Raises OSError, or ValueError naming the file."""
    with open(path, encoding="utf-8") as stream:
        try:
            return json.load(stream)
        except ValueError as error:
            raise ValueError(f'"{path}" is not JSON: {error}') from None


def read_sections(directory):
    return {file_name: load_json(os.path.join(directory, file_name))
            for file_name in os.listdir(directory) if file_name.endswith("_mqc.json")}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--data", required=True, metavar="JSON", help="MultiQC's multiqc_data.json of the report")
    parser.add_argument("--content", required=True, metavar="DIR", help="the directory of _mqc.json files")
    arguments = parser.parse_args(argv)
    try:
        data = load_json(arguments.data)
        sections = read_sections(arguments.content)
    except OSError as error:
        print(f'Can\'t read "{error.filename}": {error.strerror}', file=sys.stderr)
        return 1
    except ValueError as error:
        print(error, file=sys.stderr)
        return 1
    problems = missing_sections(data, sections)
    for problem in problems:
        print(f'The report is incomplete, by MultiQC\'s data "{arguments.data}": {problem}', file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
