"""Show that the report's custom content keeps every file apart: names shown without the
characters MultiQC would cut at, write into the page or take for a formula, two names that
would look alike refused, one bar per file up to the bound and runs of files beyond it, and a
section of skipped files exactly when files were skipped; and that MultiQC, with the
workflow's settings, shows custom content past its default size limit, and that a report
missing a section or a file's row is found out.
"""

import json
import os
import shutil
import subprocess
import sys

import pytest

from check_report import missing_sections
from conftest import WORKFLOW

REPORT_FILES = os.path.join(WORKFLOW, "scripts", "report_files.py")
CHECK_REPORT = os.path.join(WORKFLOW, "scripts", "check_report.py")
HEADER = ("name\trecords\tA\tC\tG\tT\tU\ta\tc\tg\tt\tu\tN\tn\tother_iupac\t-\t.\t*\tother_symbols\tgc_share\t"
          "soft_masked_share\tnon_iupac\tlower_case\tno_records\n")


def row(name, a=0, c=0, g=0, soft=0, other=""):
    counts = [a, c, g, 0, 0, soft, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
    return "\t".join([name, "1", *map(str, counts), other, "", "", "no", "no", "no"]) + "\n"


def make_report(tmp_path, rows, skipped=(), bars=None):
    (tmp_path / "composition.tsv").write_text(HEADER + "".join(rows))
    (tmp_path / "skipped.tsv").write_text("name\tpath\tmessage\n" + "".join("\t".join(s) + "\n" for s in skipped))
    (tmp_path / "total.tally").write_bytes(b"> 1\nA 1\n")
    command = [sys.executable, REPORT_FILES, "--composition", "composition.tsv", "--skipped", "skipped.tsv",
               "--total", "total.tally", "--out", "mqc"]
    if bars:
        command += ["--bars", str(bars)]
    result = subprocess.run(command, cwd=tmp_path, capture_output=True, text=True, check=False)
    sections = {}
    if result.returncode == 0:
        for file_name in os.listdir(tmp_path / "mqc"):
            with open(tmp_path / "mqc" / file_name, encoding="utf-8") as stream:
                sections[file_name] = json.load(stream)
    return result, sections


def test_names_are_shown_whole_and_harmless(tmp_path):
    names = ["d/x.fa", "<i>$a$.fa", 'q"&.fa', "1", "#x.fa"]
    result, sections = make_report(tmp_path, [row(name, a=1) for name in names])
    assert result.returncode == 0, result.stderr
    shown = ["d\u2215x.fa", "\u2039i\u203a\uff04a\uff04.fa", "q\uff02\uff06.fa", "1", "#x.fa"]
    assert list(sections["zendrel_general_stats_mqc.json"]["data"]) == shown
    assert list(sections["zendrel_composition_mqc.json"]["data"]) == shown
    assert "zendrel_skipped_mqc.json" not in sections


def test_names_that_would_look_alike_are_refused(tmp_path):
    result, _ = make_report(tmp_path, [row("a/b.fa", a=1), row("a\u2215b.fa", a=1)])
    assert result.returncode == 1
    assert result.stderr == '"a/b.fa" and "a\u2215b.fa" would have the same name in the report, "a\u2215b.fa"\n'


def test_bars_take_runs_of_files_past_the_bound(tmp_path):
    rows = [row("f1", a=1), row("f2", c=1), row("f3", g=2), row("f4", soft=3), row("f5", a=1, other="E:1 \\x20:2")]
    _, sections = make_report(tmp_path, rows, bars=2)
    plot = sections["zendrel_composition_mqc.json"]
    assert plot["data"] == {
        "f1 and 2 more": {"A": 25.0, "C": 25.0, "G": 50.0, "soft-masked a c g t u": 0, "other symbols": 0},
        "f4 and 1 more": {"A": 100 / 7, "C": 0, "G": 0, "soft-masked a c g t u": 300 / 7, "other symbols": 300 / 7},
    }
    assert "3 files to a bar" in plot["description"]


def test_skipped_files_get_a_section_of_their_own(tmp_path):
    skipped = [("bad.fa", "in/<bad>.fa", "Can't open input FASTA file \"in/<bad>.fa\"")]
    result, sections = make_report(tmp_path, [row("ok.fa", a=1)], skipped=skipped)
    assert result.returncode == 0, result.stderr
    assert sections["zendrel_skipped_mqc.json"]["data"] == {
        "bad.fa": {"path": "in/\u2039bad\u203a.fa", "message": "Can't open input FASTA file \"in/\u2039bad\u203a.fa\""}}
    assert sections["zendrel_collection_mqc.json"]["data"]["all files"]["skipped"] == 1


@pytest.mark.parametrize("bars", ["0", "-3"])
def test_bound_on_bars_must_be_positive(tmp_path, bars):
    result = subprocess.run([sys.executable, REPORT_FILES, "--composition", "c", "--skipped", "s", "--total", "t",
                             "--out", "o", "--bars", bars], capture_output=True, text=True, check=False)
    assert result.returncode == 2
    assert "--bars must be at least 1" in result.stderr


def multiqc(content, out, settings):
    command = ["multiqc", "--quiet", "--template", "simple", "--config", str(settings), "--force", "--data-dir",
               "--data-format", "json", "--outdir", str(out), "--filename", "report.html", str(content)]
    subprocess.run(command, capture_output=True, check=False)
    return subprocess.run([sys.executable, CHECK_REPORT, "--data", str(out / "report_data" / "multiqc_data.json"),
                           "--content", str(content)], capture_output=True, text=True, check=False)


def test_large_custom_content_is_shown_and_a_missing_one_found_out(tmp_path):
    if shutil.which("multiqc") is None:
        pytest.skip("missing tools: multiqc")
    # Past 10 MB, MultiQC's default limit, as the general statistics of 50,000 files would be.
    _, sections = make_report(tmp_path, [row("small.fa", a=1), row("large.fa", c=1, other="E:1")])
    sections["zendrel_general_stats_mqc.json"]["data"]["large.fa"]["note"] = "E" * 11_000_000
    content = tmp_path / "content"
    content.mkdir()
    for file_name, section in sections.items():
        (content / file_name).write_text(json.dumps(section))
    shown = multiqc(content, tmp_path / "with-settings", os.path.join(WORKFLOW, "multiqc_config.yaml"))
    assert shown.returncode == 0, shown.stderr
    defaults = tmp_path / "defaults.yaml"
    defaults.write_text("no_version_check: true\nfn_clean_sample_names: false\n")
    left_out = multiqc(content, tmp_path / "without-settings", defaults)
    assert left_out.returncode == 1
    assert "zendrel_general_stats_mqc.json: the general statistics show 0 of 2 rows" in left_out.stderr


@pytest.mark.parametrize("data, problem", [
    ({"report_general_stats_data": [{"a.fa": {}, "b.fa": {}}], "report_saved_raw_data": {"multiqc_p": {"a.fa": {}}}},
     'plot.json: "p" show 1 of 2 rows'),
    ({"report_general_stats_data": [{"a.fa": {}}], "report_saved_raw_data": {"multiqc_p": {"a.fa": {}, "b.fa": {}}}},
     "stats.json: the general statistics show 1 of 2 rows"),
    ({"report_general_stats_data": [{"a.fa": {}, "b.fa": {}}], "report_saved_raw_data": {}},
     'plot.json: the report has no "p"'),
])
def test_a_section_multiqc_did_not_draw_whole_is_found_out(data, problem):
    sections = {"stats.json": {"plot_type": "generalstats", "data": {"a.fa": {}, "b.fa": {}}},
                "plot.json": {"plot_type": "bargraph", "pconfig": {"id": "p"}, "data": {"a.fa": {}, "b.fa": {}}}}
    assert missing_sections(data, sections) == [problem]
