"""Show that the report of a mixed collection (a soft-masked genome, a proteome, RNA, a file
with stray bytes, names in CJK, Devanagari and fullwidth forms, names holding the page's own
special characters, a name with a leading blank, a damaged file skipped), as a browser shows
it, opens with a section that lists exactly the files with a finding, then tells each file's
alphabet under its real name, and draws a composition plot for each alphabet whose labels are
the real names and whose bars hover with the file and the value; with every character of
every name in a font the browser has, so that none is drawn as a box.
"""

import gzip
import os
import shutil
import subprocess

import pytest

from conftest import ReportDom, browser, chromium, read_tsv, require_tools, run_workflow, write
from report_names import shown

require_tools("snakemake", "multiqc")

FILES = {
    "genome.fa": b">chr1\nACGTACGTTTGCacgtacgtnnnnNNNNACGT\n",
    "proteome.faa": b">sp|P1\nMKVLAAGIEELLKKPQSTWYFDERMKVLA\n>sp|P2\nMEEPQSDPSVEPPLSQETFSDLWKLLPEN\n",
    "mirna.fa": b">miR-1\nUGGAAUGUAAAGAAGUAUGUAU\n",
    "stray & odd.fa": b">r\nACGT ACGT9\n",
    "\u57fa\u56e0\u7ec4/\u6837\u672c.fa": b">r\nGGCCAATT\n",
    "\u0939\u093f\u0928\u094d\u0926\u0940/\u0928\u092e\u0942\u0928\u093e.fa": b">r\nGGCCAATA\n",
    "\uff46\uff55\uff4c\uff4c\uff06\uff04.fa": b">r\nGGCCAAAT\n",
    'sub/<i>$x$ "q",1.fa': b">r\nGGCCAAAT\n",
    " lead.fa": b">r\nGGCCTTTT\n",
}
ALPHABETS = {"genome.fa": "DNA", "proteome.faa": "protein", "mirna.fa": "RNA"}
SKIPPED = "cut.fa.gz"


@pytest.fixture(scope="module")
def report(zendrel, tmp_path_factory):
    work = tmp_path_factory.mktemp("mixed")
    for name, data in FILES.items():
        write(str(work / "in" / name), data)
    damaged = gzip.compress(b">r\n" + b"ACGT" * 20000 + b"\n", mtime=0)
    write(str(work / "in" / SKIPPED), damaged[: len(damaged) // 2])
    result = run_workflow(zendrel, work, "--cores", "2", config=["input=in", "outdir=out", "on_error=skip"])
    assert result.returncode == 0, result.stdout
    return work


@pytest.fixture(scope="module")
def dom(report, request, tmp_path_factory):
    """The report's DOM as headless Chromium dumps it once it has loaded the page."""
    dumped = browser(chromium(request), tmp_path_factory.mktemp("profile"), "--dump-dom",
                     (report / "out" / "report" / "multiqc_report.html").as_uri())
    assert dumped.returncode == 0, dumped.stderr
    text = dumped.stdout.decode("utf-8")
    assert "\ufffd" not in text, "the page holds a replacement character"
    page = ReportDom()
    page.feed(text)
    return page


def test_every_file_has_its_alphabet(report):
    rows = {row["name"]: row for row in read_tsv(report / "out" / "composition.tsv")}
    assert {name: row["alphabet"] for name, row in rows.items()} == {name: ALPHABETS.get(name, "DNA")
                                                                      for name in FILES}
    assert rows["proteome.faa"]["gc_share"] == "" and rows["proteome.faa"]["residues"] == "58"
    assert rows["genome.fa"]["gc_share"] != "" and rows["genome.fa"]["residues"] == ""
    assert rows["stray & odd.fa"]["stray_bytes"] == "\\x20 \\x39"


def test_the_page_opens_with_exactly_the_files_to_look_at(dom):
    assert dom.headings == ["zendrel_findings", "zendrel_statistics", "zendrel_collection",
                            "zendrel_nucleotide_composition", "zendrel_protein_composition", "zendrel_skipped"]
    rows = [cells[1:] for cells in dom.tables["zendrel_findings_table"][1:]]
    assert [row[:2] for row in rows] == [[SKIPPED, "skipped"], ["stray & odd.fa", "stray bytes"]]
    assert f'Can\'t read input FASTA file "in/{SKIPPED}"' in rows[0][2]
    assert rows[1][2].endswith(": \\x20 \\x39")


def test_the_page_gives_each_file_its_alphabet_under_its_real_name(dom):
    rows = {cells[0]: cells[1] for cells in dom.tables["zendrel_statistics_table"][1:]}
    assert rows == {shown(name): ALPHABETS.get(name, "DNA") for name in FILES}
    assert shown(" lead.fa") == "$'\\x20lead.fa'"


def test_each_alphabet_has_a_plot_labelled_with_the_real_names_and_hovers_with_the_values(dom):
    nucleotide = [shown(name) for name in sorted(FILES) if ALPHABETS.get(name, "DNA") != "protein"]
    assert dom.labels == {"zendrel_nucleotide_plot": nucleotide, "zendrel_protein_plot": ["proteome.faa"]}
    # genome.fa: ACGTACGTTTGC acgtacgt nnnn NNNN ACGT, 32 symbols of which A 3 and soft-masked 8.
    parts = dom.bar_hovers["zendrel_nucleotide_plot"]
    assert "genome.fa (DNA)\nA: 9.38 % (3 of 32 symbols)" in parts
    assert "genome.fa (DNA)\nsoft-masked a c g t u: 25.00 % (8 of 32 symbols)" in parts
    assert dom.label_hovers["zendrel_nucleotide_plot"]["mirna.fa"].startswith("mirna.fa (RNA)\n22 symbols: A ")
    assert any(part.startswith("proteome.faa (protein)\nhydrophobic A V L I M: ")
               for part in dom.bar_hovers["zendrel_protein_plot"])


def test_a_font_draws_every_character_of_every_name():
    if shutil.which("fc-list") is None:
        pytest.skip("missing tools: fc-list (fontconfig)")
    lacking = []
    for character in sorted(set("".join(FILES))):
        fonts = subprocess.run(["fc-list", f":charset={ord(character):x}", "family"], capture_output=True,
                               text=True, check=True).stdout
        if not fonts.strip():
            lacking.append(f"U+{ord(character):04X}")
    assert not lacking, (f"no installed font has {', '.join(lacking)}: the browser would draw boxes "
                         "(apt-get install fonts-noto-cjk fonts-noto-core)")


def test_screenshot(report, request, artefacts, tmp_path):
    screenshot = os.path.join(artefacts, "workflow-report-mixed.png")
    shot = browser(chromium(request), tmp_path / "profile", "--window-size=1280,1900", f"--screenshot={screenshot}",
                   (report / "out" / "report" / "multiqc_report.html").as_uri())
    assert shot.returncode == 0, shot.stderr
    with open(screenshot, "rb") as stream:
        assert stream.read(8) == b"\x89PNG\r\n\x1a\n"
