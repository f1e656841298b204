"""Show that the report's custom content names every file as it is, or quoted as the shell reads
it back where a page could not show it, through MultiQC into the page; that each kind of
alphabet gets its own composition plot whose bars add up to the file's symbols, with the file
and the value in each bar's hover, and past the bound on bars spreads that keep a lone file in
sight; that GC of the collection counts nucleotide files only; that the per-file table gives
way to composition.tsv past the page's rows; and that a report missing a section, a row or the
sections' order is found out.
"""

import html
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

from check_report import missing_sections
from composition import COLUMNS, composition
from conftest import WORKFLOW, ReportDom, require_modules
from report_names import quoted, shown
from report_tables import PAGE_ROWS

# The report's files are written with MultiQC's own libraries.
require_modules(yaml="python3-yaml", matplotlib="python3-matplotlib")

import yaml  # noqa: E402  (imported once it is known to be there)

REPORT_FILES = os.path.join(WORKFLOW, "scripts", "report_files.py")
CHECK_REPORT = os.path.join(WORKFLOW, "scripts", "check_report.py")
HEADER = "\t".join(("name",) + COLUMNS) + "\n"
SVG = "{http://www.w3.org/2000/svg}"


def row(name, **counts):
    """A row of the composition table for one record of these symbols ({symbol: count})."""
    tally = {ord(">"): 1} | {ord(symbol): count for symbol, count in counts.items() if count}
    return "\t".join([name] + composition(tally)) + "\n"


DNA = {"A": 3, "C": 2, "G": 2, "T": 3}
PROTEIN = {"M": 4, "E": 3, "L": 5, "K": 2, "A": 2, "S": 3, "R": 1, "D": 2, "W": 1, "X": 1, "*": 1}


def make_report(tmp_path, rows, skipped=(), bars=None):
    """(completed report_files.py, {section id: section} in the page's order)."""
    (tmp_path / "composition.tsv").write_text(HEADER + "".join(rows), encoding="utf-8")
    (tmp_path / "skipped.tsv").write_text("name\tpath\tmessage\n" + "".join("\t".join(s) + "\n" for s in skipped),
                                          encoding="utf-8")
    (tmp_path / "total.tally").write_bytes(b"> 1\nA 1\n")
    command = [sys.executable, REPORT_FILES, "--composition", "composition.tsv", "--skipped", "skipped.tsv",
               "--total", "total.tally", "--out", "mqc"]
    if bars:
        command += ["--bars", str(bars)]
    result = subprocess.run(command, cwd=tmp_path, capture_output=True, text=True, check=False)
    sections = {}
    if result.returncode == 0:
        settings = yaml.safe_load((tmp_path / "mqc" / "zendrel_sections.yaml").read_bytes().decode("ascii"))
        assert list(settings["custom_data"]) == settings["custom_content"]["order"]
        sections = settings["custom_data"]
    return result, sections


def svg_of(section):
    """The root element of a plot section's SVG."""
    data = section["data"]
    return ET.fromstring(data[data.index("<svg"): data.rindex("</svg>") + len("</svg>")])


def labels_and_hovers(svg):
    """([label text], {label text: its hover}, [hover of each bar part])."""
    labels, label_hovers, bar_hovers = [], {}, []
    for group in svg.iter(f"{SVG}g"):
        title = group.find(f"{SVG}title")
        if "-label-" in group.get("id", ""):
            text = "".join(group.find(f"{SVG}text").itertext())
            labels.append(text)
            label_hovers[text] = title.text
        elif "-bar-" in group.get("id", ""):
            bar_hovers.append(title.text)
    return labels, label_hovers, bar_hovers


@pytest.mark.parametrize("name", [
    "d/x.fa", "<i>$a$.fa", 'q"&\'.fa', "1", "12.5", "#x.fa", "a b,c.fa", "\u57fa\u56e0\u7ec4/\u6837\u672c.fa",
    "\u0939\u093f\u0928\u094d\u0926\u0940.fa", "\uff46\uff55\uff4c\uff4c\uff06.fa", "back\\slash.fa",
])
def test_names_a_page_shows_as_they_are_are_kept(name):
    assert shown(name) == name


@pytest.mark.parametrize("name, expected", [
    (" lead.fa", "$'\\x20lead.fa'"),
    ("trail.fa ", "$'trail.fa\\x20'"),
    ("two  spaces.fa", "$'two\\x20\\x20spaces.fa'"),
    ("no\u00a0break.fa", "$'no\\u00a0break.fa'"),
    ("zero\u200bwidth.fa", "$'zero\\u200bwidth.fa'"),
    ("right\u202eto left.fa", "$'right\\u202eto left.fa'"),
    ("wide\u3000space.fa", "$'wide\\u3000space.fa'"),
    ("line\u2028separator.fa", "$'line\\u2028separator.fa'"),
    ("c1\u0085.fa", "$'c1\\u0085.fa'"),
    ("private\ue000.fa", "$'private\\ue000.fa'"),
    ("$'looks quoted'.fa", "$'$\\'looks quoted\\'.fa'"),
    ("back\\slash \u200b.fa", "$'back\\\\slash \\u200b.fa'"),
])
def test_names_a_page_cannot_show_are_quoted_as_the_shell_reads_them_back(name, expected):
    assert shown(name) == expected
    if shutil.which("bash"):
        read_back = subprocess.run(["bash", "-c", f"printf %s {expected}"], capture_output=True, check=True,
                                   env={"LC_ALL": "C.UTF-8"}).stdout
        assert read_back == name.encode("utf-8")


NAMES = ["d/x.fa", "<i>$a$ & b.fa", 'q"1,5.fa', "12", " lead.fa", "\u57fa\u56e0\u7ec4/\u6837\u672c.fa"]


def test_every_section_names_the_files_as_the_page_must_hold_them(tmp_path):
    rows = [row(name, **DNA) for name in NAMES[:-1]] + [row(NAMES[-1], **PROTEIN, **{"\xe9": 1})]
    result, sections = make_report(tmp_path, rows, skipped=[("bad&.fa", "in/<bad>.fa", 'Can\'t open "in/<bad>.fa"')])
    assert result.returncode == 0, result.stderr
    escaped = [html.escape(shown(name)) for name in NAMES]
    assert list(sections["zendrel_statistics"]["data"]) == escaped
    assert [cells["file"] for cells in sections["zendrel_findings"]["data"].values()] == ["bad&amp;.fa", escaped[-1]]
    assert sections["zendrel_skipped"]["data"] == {
        "bad&amp;.fa": {"path": "in/&lt;bad&gt;.fa", "message": "Can&#x27;t open &quot;in/&lt;bad&gt;.fa&quot;"}}
    labels, hovers, _ = labels_and_hovers(svg_of(sections["zendrel_nucleotide_composition"]))
    assert labels == [shown(name) for name in NAMES[:-1]]
    assert hovers["$'\\x20lead.fa'"].startswith("$'\\x20lead.fa' (DNA)\n10 symbols: A 30.0 %")
    labels, _, _ = labels_and_hovers(svg_of(sections["zendrel_protein_composition"]))
    assert labels == [NAMES[-1]]


def multiqc(tmp_path, *extra):
    """Runs MultiQC on make_report's sections as the workflow does; returns check_report.py's run."""
    out = tmp_path / "report"
    command = ["multiqc", "--quiet", "--template", "simple", "--config", os.path.join(WORKFLOW, "multiqc_config.yaml"),
               "--config", str(tmp_path / "mqc" / "zendrel_sections.yaml"), *extra, "--force", "--data-dir",
               "--data-format", "json", "--outdir", str(out), "--filename", "report.html", str(tmp_path / "mqc")]
    subprocess.run(command, capture_output=True, check=False)
    return subprocess.run([sys.executable, CHECK_REPORT, "--data", str(out / "report_data" / "multiqc_data.json"),
                           "--report", str(out / "report.html"), "--sections",
                           str(tmp_path / "mqc" / "zendrel_sections.yaml")], capture_output=True, text=True,
                          check=False)


@pytest.fixture
def needs_multiqc():
    if shutil.which("multiqc") is None:
        pytest.skip("missing tools: multiqc")


def test_multiqc_puts_every_name_into_the_page_as_it_is_first_section_first(tmp_path, needs_multiqc):
    # A name that reads as a number stays a name in a cell too ("9", not 9.0).
    rows = [row(name, **DNA) for name in NAMES] + [row("9", **DNA, **{"9": 1})]
    _, sections = make_report(tmp_path, rows, skipped=[("a,b 12.fa", "in/a,b 12.fa", "Can't open, it says")])
    checked = multiqc(tmp_path)
    assert checked.returncode == 0, checked.stderr
    page = (tmp_path / "report" / "report.html").read_text(encoding="utf-8")
    tables = ReportDom()
    tables.feed(page)
    header, *statistics = tables.tables["zendrel_statistics_table"]
    assert header[:5] == ["File", "Alphabet", "Records", "Symbols", "GC %"]
    assert [cells[0] for cells in statistics] == [shown(name) for name in NAMES] + ["9"]
    assert [cells[1] for cells in statistics] == ["DNA"] * 7
    findings = [cells[1:3] for cells in tables.tables["zendrel_findings_table"][1:]]
    assert findings == [["a,b 12.fa", "skipped"], ["9", "stray bytes"]]
    assert tables.tables["zendrel_skipped_table"][1] == ["a,b 12.fa", "in/a,b 12.fa", "Can't open, it says"]
    assert "id=\"general_stats\"" not in page
    places = [page.index(f'id="{section_id}"') for section_id in sections]
    assert places == sorted(places) and list(sections)[0] == "zendrel_findings"


def test_a_report_multiqc_left_rows_out_of_is_found_out(tmp_path, needs_multiqc):
    # A user's own MultiQC settings (~/.multiqc_config.yaml, or one in the working directory)
    # are read too, and may leave samples out.
    make_report(tmp_path, [row("a.fa", **DNA), row("b.fa", **DNA)])
    checked = multiqc(tmp_path, "--cl-config", "sample_names_ignore: [a.fa]")
    assert checked.returncode == 1
    assert checked.stderr.endswith('is incomplete: "zendrel_statistics": the table shows 1 of 2 rows\n')


SETTINGS = {"custom_data": {
    "t": {"plot_type": "table", "pconfig": {"id": "t_table"}, "data": {"a.fa": {}, "b.fa": {}}},
    "p": {"plot_type": "html", "data": "<svg>plot</svg>"}},
    "custom_content": {"order": ["t", "p"]}}


@pytest.mark.parametrize("saved, page, problem", [
    ({"multiqc_t_table": {"a.fa": {}}}, '<h2 id="t"></h2><h2 id="p"></h2><svg>plot</svg>',
     '"t": the table shows 1 of 2 rows'),
    ({}, '<h2 id="t"></h2><h2 id="p"></h2><svg>plot</svg>', '"t": the report has no table "t_table"'),
    ({"multiqc_t_table": {"a.fa": {}, "b.fa": {}}}, '<h2 id="t"></h2><h2 id="p"></h2><svg>other</svg>',
     '"p": the page does not hold its plot'),
    ({"multiqc_t_table": {"a.fa": {}, "b.fa": {}}}, '<h2 id="p"></h2><svg>plot</svg><h2 id="t"></h2>',
     "the sections are in the order p, t, not t, p"),
])
def test_a_section_missing_short_or_out_of_order_is_found_out(saved, page, problem):
    assert missing_sections({"report_saved_raw_data": saved}, page, SETTINGS) == [problem]


def test_each_alphabet_has_its_own_plot_whose_bars_add_up_to_the_symbols(tmp_path):
    rows = [row("genome.fa", A=5, C=3, G=3, T=5, a=2, N=1, R=1, **{"-": 1}), row("protein.faa", **PROTEIN),
            row("text.txt", **{chr(c): 1 for c in range(ord("A"), ord("Z") + 1)})]
    _, sections = make_report(tmp_path, rows)
    plots = [section_id for section_id, section in sections.items() if section["plot_type"] == "html"]
    assert plots == ["zendrel_nucleotide_composition", "zendrel_protein_composition", "zendrel_other_composition"]
    _, _, parts = labels_and_hovers(svg_of(sections["zendrel_protein_composition"]))
    kinds = {part.split("\n")[1].split(":")[0]: part for part in parts}
    # M E L K A S R D W: 4+3+5+2+2+3+1+2+1 residues, X 1, * 1: 25 symbols.
    assert list(kinds) == ["hydrophobic A V L I M", "aromatic F W Y", "polar S T N Q", "positive K R H",
                           "negative D E", "unknown X", "stop *"]
    assert kinds["hydrophobic A V L I M"].endswith("(11 of 25 symbols)")
    assert kinds["positive K R H"].endswith("(3 of 25 symbols)")
    _, _, parts = labels_and_hovers(svg_of(sections["zendrel_nucleotide_composition"]))
    counts = {part.split("\n")[1].split(":")[0]: part.rsplit("(", 1)[1].split()[0] for part in parts}
    assert counts == {"A": "5", "C": "3", "G": "3", "T": "5", "soft-masked a c g t u": "2", "N n": "1",
                      "ambiguity codes R Y S W K M B D H V": "1", "gaps - .": "1"}


def test_past_the_bound_on_bars_spreads_keep_a_lone_file_in_sight(tmp_path):
    rows = [row(f"f{number}.fa", A=1, T=1, G=1, C=1) for number in range(4)] + [row("gc rich.fa", G=9, C=1)]
    rows += [row(f"p{number}.faa", **PROTEIN) for number in range(3)] + [row("unknown.faa", **(PROTEIN | {"X": 25}))]
    rows += [row("stray.fa", A=1, T=1, G=1, C=1, **{"9": 12})]
    _, sections = make_report(tmp_path, rows, bars=3)
    assert [s for s in sections if sections[s]["plot_type"] == "html"] == [
        "zendrel_gc_spread", "zendrel_x_spread", "zendrel_stray_spread"]
    labels, hovers, _ = labels_and_hovers(svg_of(sections["zendrel_gc_spread"]))
    assert labels[0] == "GC 50\u201351 %" and labels[-1] == "GC 99\u2013100 %" and len(labels) == 50
    assert hovers["GC 99\u2013100 %"] == "GC 99\u2013100 %: 1 file\ngc rich.fa"
    assert hovers["GC 50\u201351 %"].startswith("GC 50\u201351 %: 5 files\nf0.fa\n")
    assert hovers["GC 75\u201376 %"] == "GC 75\u201376 %: 0 files"
    labels, hovers, _ = labels_and_hovers(svg_of(sections["zendrel_x_spread"]))
    assert hovers[labels[-1]] == f"{labels[-1]}: 1 file\nunknown.faa"
    _, hovers, _ = labels_and_hovers(svg_of(sections["zendrel_stray_spread"]))
    assert hovers["10 to 99"] == "10 to 99: 1 file\nstray.fa"


def test_gc_of_the_collection_counts_its_nucleotide_files_only(tmp_path):
    # The proteome's A C G T are residues: with them the collection would be 5 % GC.
    rows = [row("genome.fa", A=1, C=1, G=1, T=1), row("proteome.faa", **(PROTEIN | {"A": 20, "T": 20}))]
    _, sections = make_report(tmp_path, rows)
    collection = sections["zendrel_collection"]["data"]["all files"]
    assert (collection["gc_percent"], collection["alphabets"]) == (50.0, "DNA 1, protein 1")


def test_past_the_page_rows_every_file_is_in_composition_tsv_alone(tmp_path):
    rows = [row(f"f{number:05d}", A=1) for number in range(PAGE_ROWS + 1)]
    _, sections = make_report(tmp_path, rows)
    assert "zendrel_statistics" not in sections
    assert '<a href="../composition.tsv">composition.tsv</a>' in sections["zendrel_collection"]["description"]
    _, sections = make_report(tmp_path, rows[:PAGE_ROWS])
    assert len(sections["zendrel_statistics"]["data"]) == PAGE_ROWS


@pytest.mark.parametrize("bars", ["0", "-3"])
def test_bound_on_bars_must_be_positive(tmp_path, bars):
    result = subprocess.run([sys.executable, REPORT_FILES, "--composition", "c", "--skipped", "s", "--total", "t",
                             "--out", "o", "--bars", bars], capture_output=True, text=True, check=False)
    assert result.returncode == 2
    assert "--bars must be at least 1" in result.stderr


def test_quoting_is_one_to_one_over_names_that_differ_only_where_a_page_cannot_show(tmp_path):
    names = ["a b.fa", "a  b.fa", "a\u00a0b.fa", "a\u200bb.fa", " a b.fa", "a b.fa ", "$'a b.fa'"]
    assert len({shown(name) for name in names}) == len(names)
    assert quoted("a b.fa") == "$'a b.fa'" and shown("$'a b.fa'") != "$'a b.fa'"
