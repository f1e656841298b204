#!/usr/bin/env python3
"""Checks that a MultiQC report shows every section of its custom content whole, in order.

MultiQC leaves out a section it cannot read with at most a line in its log and an exit status
of 0; this turns that into a failure that names the section. A table must have every row in
what MultiQC says it drew, its own data file (multiqc_data.json, in the report's data
directory); a plot, which is HTML for the page, must be in the page as it is; and the sections
must come in the order the custom content gives them.
"""

import argparse
import json
import sys

SAVED_PREFIX = "multiqc_"


def missing_sections(data, page, settings):
    """Messages for each section of settings (the parsed MultiQC configuration of custom_data)
    that MultiQC's data (the parsed multiqc_data.json) or the page (the report's HTML) does not
    show whole, or shows out of order."""
    problems = []
    saved = data.get("report_saved_raw_data", {})
    places = []
    for section_id, section in settings["custom_data"].items():
        if section["plot_type"] == "html":
            if section["data"] not in page:
                problems.append(f'"{section_id}": the page does not hold its plot')
        else:
            key = SAVED_PREFIX + section["pconfig"]["id"]
            if key not in saved:
                problems.append(f'"{section_id}": the report has no table "{section["pconfig"]["id"]}"')
                continue
            shown = set(saved[key])
            expected = set(section["data"])
            if shown != expected:
                problems.append(f'"{section_id}": the table shows {len(shown & expected)} of {len(expected)} rows')
        places.append((page.find(f'id="{section_id}"'), section_id))
    order = settings["custom_content"]["order"]
    shown_order = [section_id for place, section_id in sorted(places) if place >= 0]
    if shown_order != [section_id for section_id in order if section_id in shown_order]:
        problems.append(f"the sections are in the order {', '.join(shown_order)}, not {', '.join(order)}")
    return problems


def load_json(path):
    """The parsed JSON file at path. Raises OSError, or ValueError naming the file."""
    with open(path, encoding="utf-8") as stream:
        try:
            return json.load(stream)
        except ValueError as error:
            raise ValueError(f'"{path}" is not JSON: {error}') from None


def load_settings(path):
    """The parsed MultiQC configuration at path. Raises OSError, or ValueError naming the file."""
    import yaml  # MultiQC's own reader of its configuration, so present wherever MultiQC is.

    with open(path, encoding="utf-8") as stream:
        try:
            return yaml.safe_load(stream)
        except yaml.YAMLError as error:
            raise ValueError(f'"{path}" is not YAML: {error}') from None


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--data", required=True, metavar="JSON", help="MultiQC's multiqc_data.json of the report")
    parser.add_argument("--report", required=True, metavar="HTML", help="the report")
    parser.add_argument("--sections", required=True, metavar="YAML",
                        help="the MultiQC configuration that holds the custom content")
    arguments = parser.parse_args(argv)
    try:
        data = load_json(arguments.data)
        settings = load_settings(arguments.sections)
        with open(arguments.report, encoding="utf-8") as stream:
            page = stream.read()
    except OSError as error:
        print(f'Can\'t read "{error.filename}": {error.strerror}', file=sys.stderr)
        return 1
    except (ValueError, ImportError) as error:
        print(error, file=sys.stderr)
        return 1
    problems = missing_sections(data, page, settings)
    for problem in problems:
        print(f'The report "{arguments.report}" is incomplete: {problem}', file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
