"""Show that the report of a mixed collection (a soft-masked genome, a proteome, RNA, a file
with stray bytes, a CJK name, a damaged file skipped) tells each file's alphabet, and opens
with a section that lists exactly the files with a finding, each by its real name, with the
finding and what it means.
"""

import gzip
import html.parser
import os

import pytest

from conftest import browser, chromium, read_tsv, require_tools, run_workflow, write

require_tools("snakemake", "multiqc")

FILES = {
    "genome.fa": b">chr1\nACGTACGTTTGCacgtacgtnnnnNNNNACGT\n",
    "proteome.faa": b">sp|P1\nMKVLAAGIEELLKKPQSTWYFDERMKVLA\n>sp|P2\nMEEPQSDPSVEPPLSQETFSDLWKLLPEN\n",
    "mirna.fa": b">miR-1\nUGGAAUGUAAAGAAGUAUGUAU\n",
    "stray & odd.fa": b">r\nACGT ACGT9\n",
    "\u57fa\u56e0\u7ec4/\u6837\u672c.fa": b">r\nGGCCAATT\n",
}


class FindingsTable(html.parser.HTMLParser):
    """The rows of the report's findings table, as lists of cell texts (entities decoded)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self._inside = False
        self._cell = None

    def handle_starttag(self, tag, attributes):
        if tag == "table":
            self._inside = dict(attributes).get("id") == "zendrel_findings_table"
        if self._inside and tag == "tr":
            self.rows.append([])
        if self._inside and tag in ("td", "th"):
            self._cell = ""

    def handle_endtag(self, tag):
        if self._inside and tag in ("td", "th") and self._cell is not None:
            self.rows[-1].append(self._cell.strip())
            self._cell = None
        if tag == "table":
            self._inside = False

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data


@pytest.fixture(scope="module")
def report(zendrel, tmp_path_factory):
    work = tmp_path_factory.mktemp("mixed")
    for name, data in FILES.items():
        write(str(work / "in" / name), data)
    damaged = gzip.compress(b">r\n" + b"ACGT" * 20000 + b"\n", mtime=0)
    write(str(work / "in" / "cut.fa.gz"), damaged[: len(damaged) // 2])
    result = run_workflow(zendrel, work, "--cores", "2", config=["input=in", "outdir=out", "on_error=skip"])
    assert result.returncode == 0, result.stdout
    return work


def test_every_file_has_its_alphabet(report):
    rows = {row["name"]: row for row in read_tsv(report / "out" / "composition.tsv")}
    assert {name: row["alphabet"] for name, row in rows.items()} == {
        "genome.fa": "DNA", "proteome.faa": "protein", "mirna.fa": "RNA", "stray & odd.fa": "DNA",
        "\u57fa\u56e0\u7ec4/\u6837\u672c.fa": "DNA"}
    assert rows["proteome.faa"]["gc_share"] == "" and rows["proteome.faa"]["residues"] == "58"
    assert rows["genome.fa"]["gc_share"] != "" and rows["genome.fa"]["residues"] == ""
    assert rows["stray & odd.fa"]["stray_bytes"] == "\\x20 \\x39"


def test_the_report_opens_with_exactly_the_files_to_look_at(report):
    table = FindingsTable()
    page = (report / "out" / "report" / "multiqc_report.html").read_text(encoding="utf-8")
    table.feed(page)
    rows = [row for row in table.rows if row and row[0] != "#"]
    assert [(row[1], row[2]) for row in rows] == [("cut.fa.gz", "skipped"), ("stray & odd.fa", "stray bytes")]
    assert 'Can\'t read input FASTA file "in/cut.fa.gz"' in rows[0][3]
    assert "\\x20 \\x39" in rows[1][3]
    assert page.index('id="zendrel_findings_table"') < page.index('id="zendrel_collection_table"')


def test_a_browser_shows_the_names_as_they_are(report, request, artefacts, tmp_path):
    executable = chromium(request)
    page = (report / "out" / "report" / "multiqc_report.html").as_uri()
    dumped = browser(executable, tmp_path / "profile", "--dump-dom", page)
    assert dumped.returncode == 0, dumped.stderr
    table = FindingsTable()
    table.feed(dumped.stdout.decode("utf-8"))
    assert [row[1] for row in table.rows if row and row[0] != "#"] == ["cut.fa.gz", "stray & odd.fa"]
    screenshot = os.path.join(artefacts, "workflow-report-mixed.png")
    shot = browser(executable, tmp_path / "profile", "--window-size=1280,1600", f"--screenshot={screenshot}", page)
    assert shot.returncode == 0, shot.stderr
    with open(screenshot, "rb") as stream:
        assert stream.read(8) == b"\x89PNG\r\n\x1a\n"
