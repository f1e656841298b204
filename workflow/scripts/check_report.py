#!/usr/bin/env python3
"""Checks that a MultiQC report shows every section of its custom content, and a row of the
general statistics for every file.

MultiQC leaves out an input it cannot read, or one past its size limit, with at most a line in
its log and an exit status of 0; this turns that into a failure that names the section.
"""

import argparse
import json
import os
import re
import sys


def missing_sections(report, sections):
    """Messages for each section (the parsed _mqc.json files) that the report's HTML lacks."""
    problems = []
    for file_name, section in sorted(sections.items()):
        if section.get("plot_type") == "generalstats":
            start = report.find('id="general_stats_table"')
            table = report[start : report.find("</table>", start)] if start >= 0 else ""
            shown = len(re.findall(r'<th class="rowheader" data-original-sn=', table))
            if shown != len(section["data"]):
                problems.append(f"{file_name}: the general statistics show {shown} of {len(section['data'])} files")
        elif f'id="{section["pconfig"]["id"]}"' not in report:
            problems.append(f'{file_name}: the report has no "{section["pconfig"]["id"]}"')
    return problems


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--report", required=True, metavar="HTML", help="the report MultiQC wrote")
    parser.add_argument("--content", required=True, metavar="DIR", help="the directory of _mqc.json files")
    arguments = parser.parse_args(argv)
    try:
        with open(arguments.report, encoding="utf-8") as stream:
            report = stream.read()
        sections = {}
        for file_name in os.listdir(arguments.content):
            if file_name.endswith("_mqc.json"):
                with open(os.path.join(arguments.content, file_name), encoding="utf-8") as stream:
                    sections[file_name] = json.load(stream)
    except OSError as error:
        print(f'Can\'t read "{error.filename}": {error.strerror}', file=sys.stderr)
        return 1
    except json.JSONDecodeError as error:
        print(f"Custom content that is not JSON in \"{arguments.content}\": {error}", file=sys.stderr)
        return 1
    problems = missing_sections(report, sections)
    for problem in problems:
        print(f'The report "{arguments.report}" is incomplete: {problem}', file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
