"""Show that one workflow run over a few hundred files in nested directories, raw and
compressed, odd ones among them, gives for every file the tallyset zendrel gives, an exact
sum, a table whose rows and flags are right for the odd files, and a self-contained report
that a real browser renders with a row for every file; and that a second run redoes only the
batch whose file changed.
"""

import bz2
import gzip
import lzma
import os
import random
import subprocess

import pytest

from conftest import ReportDom, browser, chromium, read_tsv, require_tools, run_workflow, tally_of

require_tools("snakemake", "multiqc", "zstd")

BATCH_SIZE = 64
SEED = 20140520


def random_fasta(rng, records):
    alphabet = rng.choice(["ACGT", "ACGTacgtNN", "ACGTRYKMSWN-", "ACDEFGHIKLMNPQRSTVWY*"])
    parts = []
    for record in range(records):
        parts.append(f">r{record} some description\n")
        for _ in range(rng.randint(1, 4)):
            parts.append("".join(rng.choice(alphabet) for _ in range(rng.randint(1, 70))) + "\n")
    return "".join(parts).encode("ascii")


def compress(kind, data):
    if kind == "gz":
        return gzip.compress(data, mtime=0)
    if kind == "xz":
        return lzma.compress(data)
    if kind == "bz2":
        return bz2.compress(data)
    if kind == "zst":
        return subprocess.run(["zstd", "-q", "-c"], input=data, capture_output=True, check=True).stdout
    return data


# The odd files, each a case of its own in the table.
ODD_FILES = {
    "odd/empty.fa": b"",
    "odd/no records.fa": b"text before any header\nACGT\n",
    "odd/crlf.fa": b">r1\r\nACGTN\r\nacgt\r\n>r2\r\nGG\r\n",
    "odd/lf.fa": b">r1\nACGTN\nacgt\n>r2\nGG\n",
    "odd/stray.fa": b">r1\nAC GT9\xe9\\\n",
    "odd/soft.fna.gz": gzip.compress(b">r\nACGTacgtnn\n", mtime=0),
    "odd/looks like.fa/inner.fa": b">r\nTTTT\n",
    "names/-dash $HOME 'q' \"d\".fa": b">r\nA\n",
    "names/{batch}<i>&amp;.fa": b">r\nC\n",
    "names/caf\u00e9 \u2603.fa": b">r\nG\n",
}


def make_collection(root):
    """Writes the collection under root; returns {relative path: uncompressed bytes}."""
    rng = random.Random(SEED)
    kinds = ["", "", "", "gz", "gz", "zst", "zst", "xz", "bz2"]
    suffixes = [".fa", ".fasta", ".fna", ".faa", ".ffn", ".frn", ".fas", ".mpfa"]
    files = {}
    for number in range(280):
        kind = kinds[number % len(kinds)]
        name = f"d{number % 7}/s{number % 3}/f{number:03d}{suffixes[number % len(suffixes)]}"
        if kind:
            name += "." + kind
        data = random_fasta(rng, rng.randint(1, 5))
        files[name] = compress(kind, data)
    files.update(ODD_FILES)
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as stream:
            stream.write(data)
    with open(os.path.join(root, "README.txt"), "w") as stream:
        stream.write("not a FASTA file\n")
    return sorted(files)


@pytest.fixture(scope="module")
def run(zendrel, tmp_path_factory):
    work = tmp_path_factory.mktemp("collection")
    names = make_collection(str(work / "in"))
    result = run_workflow(zendrel, work, "--cores", "4",
                          config=["input=in", "outdir=out", f"batch_size={BATCH_SIZE}", "threads=2"])
    assert result.returncode == 0, result.stdout
    return work, names


def test_every_file_is_tallied_as_zendrel_tallies_it(run, zendrel, tmp_path):
    work, names = run
    rows = read_tsv(work / "out" / "files.tsv")
    assert [(row["name"], row["status"]) for row in rows] == [(name, "tallied") for name in names]
    for name in names:
        written = (work / "out" / "tallysets" / (name + ".tally")).read_bytes()
        assert written == tally_of(zendrel, str(work / "in" / name), tmp_path), name


def test_sum_equals_the_tallysets_added_here(run):
    work, names = run
    total = {}
    for name in names:
        for line in (work / "out" / "tallysets" / (name + ".tally")).read_bytes().splitlines():
            total[line[:1]] = total.get(line[:1], 0) + int(line[2:])
    expected = b"".join(symbol + b" %d\n" % total[symbol] for symbol in sorted(total))
    assert (work / "out" / "total.tally").read_bytes() == expected


def test_table_rows_and_flags_of_the_odd_files(run):
    work, _ = run
    rows = {row["name"]: row for row in read_tsv(work / "out" / "composition.tsv")}
    for name in ("odd/empty.fa", "odd/no records.fa"):
        assert (rows[name]["records"], rows[name]["no_records"], rows[name]["gc_share"]) == ("0", "yes", ""), name
    crlf, lf = rows.pop("odd/crlf.fa"), rows.pop("odd/lf.fa")
    assert list(crlf.values())[1:] == list(lf.values())[1:]
    assert (lf["records"], lf["A"], lf["a"], lf["N"], lf["lower_case"], lf["non_iupac"]) == ("2", "1", "1", "1",
                                                                                             "yes", "no")
    stray = rows["odd/stray.fa"]
    assert (stray["non_iupac"], stray["other_symbols"]) == ("yes", "\\x20:1 9:1 \\x5c:1 \\xe9:1")
    soft = rows["odd/soft.fna.gz"]
    assert (soft["soft_masked_share"], soft["gc_share"], soft["lower_case"]) == ("0.6000", "0.5000", "yes")
    assert rows["odd/looks like.fa/inner.fa"]["T"] == "4"
    assert all(row["no_records"] == "no" for name, row in rows.items() if not name.startswith("odd/"))


def test_report_renders_a_row_for_every_file_offline(run, request, artefacts, tmp_path):
    work, names = run
    executable = chromium(request)
    page = (work / "out" / "report" / "multiqc_report.html").as_uri()
    dumped = browser(executable, tmp_path / "profile", "--dump-dom", page)
    assert dumped.returncode == 0, dumped.stderr
    dom = ReportDom()
    dom.feed(dumped.stdout.decode("utf-8"))
    assert dom.loads == [], "the report loads resources from outside itself"
    assert sorted(cells[0] for cells in dom.tables["zendrel_statistics_table"][1:]) == names
    screenshot = os.path.join(artefacts, "workflow-report.png")
    shot = browser(executable, tmp_path / "profile", "--window-size=1280,2400", f"--screenshot={screenshot}", page)
    assert shot.returncode == 0, shot.stderr
    with open(screenshot, "rb") as stream:
        assert stream.read(8) == b"\x89PNG\r\n\x1a\n"


def test_second_run_redoes_only_the_changed_batch(run, zendrel):
    work, names = run
    unchanged = run_workflow(zendrel, work, "--cores", "4", "-n", config=["input=in", "outdir=out",
                                                                          f"batch_size={BATCH_SIZE}"])
    assert "Nothing to be done" in unchanged.stdout, unchanged.stdout
    listings_before = sorted(os.listdir(work / "out" / "batches"))
    (work / "in" / "odd" / "lf.fa").write_bytes(b">r1\nACGTN\nacgt\n>r2\nGGGG\n")
    again = run_workflow(zendrel, work, "--cores", "4", config=["input=in", "outdir=out", f"batch_size={BATCH_SIZE}"])
    assert again.returncode == 0, again.stdout
    jobs = [line.split() for line in again.stdout.splitlines() if line.startswith("tally_batch ")]
    assert jobs and jobs[0][1] == "1", again.stdout
    listings_after = sorted(os.listdir(work / "out" / "batches"))
    assert len(listings_after) == len(listings_before)
    assert len(set(listings_after) - set(listings_before)) == 1
    rows = {row["name"]: row for row in read_tsv(work / "out" / "composition.tsv")}
    assert rows["odd/lf.fa"]["G"] == "5"
