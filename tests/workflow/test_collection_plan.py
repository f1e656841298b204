"""Show that the collection is found as a user means it: FASTA names with and without a
compression suffix, directories searched whatever they are called, the output left out, each
file named by its path without links whichever way the search reached it; that
sample sheets with unsafe or repeated names are refused with the line named; and that a batch
changes its id only when its own files change, and gets the threads of its share of cores.
"""

import os

import pytest

from collection import (CollectionError, Entry, check_entries, collect, find_fasta_files, is_fasta_name,
                        make_batches, read_sample_sheet)
from settings import batch_threads


@pytest.mark.parametrize("file_name, expected", [
    ("x.fa", True), ("x.fasta", True), ("x.fna", True), ("x.faa", True), ("x.ffn", True),
    ("x.frn", True), ("x.fas", True), ("x.mpfa", True), ("x.fa.gz", True), ("x.fna.bgz", True),
    ("x.faa.zst", True), ("x.fasta.xz", True), ("x.mpfa.bz2", True), ("X.FA.GZ", True),
    ("x.fa.gz.tally", False), ("x.gz", False), ("x.fa.tar", False), ("x.fa.gz.gz", False),
    ("x.txt", False), ("fa", False), ("x.fastq.gz", False),
])
def test_fasta_names(file_name, expected):
    assert is_fasta_name(file_name) is expected


def touch(path, data=b">r\nA\n"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as stream:
        stream.write(data)


def test_directories_are_searched_not_taken_as_files(tmp_path):
    root = tmp_path / "in"
    touch(root / "b.fa")
    touch(root / "looks.fa" / "inner.fa.gz")
    touch(root / "deep" / "er" / "x.faa")
    touch(root / "notes.txt")
    touch(root / "results" / "old.fa")
    (root / "loop").symlink_to(root, target_is_directory=True)
    entries = find_fasta_files(str(root), exclude=str(root / "results"))
    assert entries == [
        Entry("b.fa", str(root / "b.fa")),
        Entry("deep/er/x.faa", str(root / "deep" / "er" / "x.faa")),
        Entry("looks.fa/inner.fa.gz", str(root / "looks.fa" / "inner.fa.gz")),
    ]


def test_files_are_named_by_their_paths_without_links(tmp_path):
    root = tmp_path / "in"
    touch(root / "z_real" / "x.fa")
    touch(root / "z_real" / "deeper" / "y.fa")
    touch(tmp_path / "elsewhere" / "w.fa")
    # The links sort before the directories they lead to, and one is reached before its target.
    (root / "a_link").symlink_to(root / "z_real", target_is_directory=True)
    (root / "b_deeper").symlink_to(root / "z_real" / "deeper", target_is_directory=True)
    (root / "outside").symlink_to(tmp_path / "elsewhere", target_is_directory=True)
    (root / "z_real" / "file_link.fa").symlink_to(root / "z_real" / "x.fa")
    assert find_fasta_files(str(root)) == [
        Entry("outside/w.fa", str(root / "outside" / "w.fa")),
        Entry("z_real/deeper/y.fa", str(root / "z_real" / "deeper" / "y.fa")),
        Entry("z_real/file_link.fa", str(root / "z_real" / "file_link.fa")),
        Entry("z_real/x.fa", str(root / "z_real" / "x.fa")),
    ]
    assert find_fasta_files(str(root / "a_link")) == [
        Entry("deeper/y.fa", str(root / "a_link" / "deeper" / "y.fa")),
        Entry("file_link.fa", str(root / "a_link" / "file_link.fa")),
        Entry("x.fa", str(root / "a_link" / "x.fa")),
    ]


def test_empty_or_missing_directory_is_an_error(tmp_path):
    (tmp_path / "empty").mkdir()
    with pytest.raises(CollectionError, match="No FASTA files in"):
        collect(str(tmp_path / "empty"), "")
    with pytest.raises(CollectionError, match="does not exist or is not a directory"):
        collect(str(tmp_path / "gone"), "")


@pytest.mark.skipif(os.geteuid() == 0, reason="root lists any directory")
def test_unlistable_directory_is_an_error(tmp_path):
    touch(tmp_path / "in" / "locked" / "x.fa")
    os.chmod(tmp_path / "in" / "locked", 0)
    try:
        with pytest.raises(CollectionError, match="Can't list directory"):
            find_fasta_files(str(tmp_path / "in"))
    finally:
        os.chmod(tmp_path / "in" / "locked", 0o755)


def sheet(tmp_path, text):
    path = tmp_path / "sheet.tsv"
    path.write_bytes(text.encode())
    return str(path)


def test_sample_sheet_names_and_paths(tmp_path):
    path = sheet(tmp_path, "sample\tpath\nS1\tdata/s1.fa.gz\r\n\nx_2.b-c\t/abs/s2.fa\n")
    assert read_sample_sheet(path) == [
        Entry("S1", str(tmp_path / "data" / "s1.fa.gz")),
        Entry("x_2.b-c", "/abs/s2.fa"),
    ]


@pytest.mark.parametrize("name", ["../up", "a/b", ".hidden", "-option", "two words", "back\\slash", "caf\u00e9",
                                  "quote'", "star*", "x" * 250])
def test_unsafe_sample_name_is_refused(tmp_path, name):
    path = sheet(tmp_path, f"ok\tok.fa\n{name}\tx.fa\n")
    with pytest.raises(CollectionError) as error:
        read_sample_sheet(path)
    assert str(error.value).startswith(f'Sample sheet "{path}", line 2: sample name "{name}" is not a safe file name')


@pytest.mark.parametrize("text, message", [
    ("a\tx.fa\na\ty.fa\n", 'line 2: sample "a" is already named on line 1'),
    ("a\tx.fa\tmore\n", "line 1: expected two tab-separated fields"),
    ("a x.fa\n", "line 1: expected two tab-separated fields"),
    ("a\t\n", "line 1: expected two tab-separated fields"),
    ("sample\tpath\n", "names no samples"),
])
def test_malformed_sample_sheet_is_refused(tmp_path, text, message):
    with pytest.raises(CollectionError, match=message):
        read_sample_sheet(sheet(tmp_path, text))


@pytest.mark.parametrize("entries, message", [
    ([Entry("x.fa", "in/x.fa"), Entry("x.fa.tally/y.fa", "in/x.fa.tally/y.fa")], "would be a file at"),
    ([Entry("a\nb.fa", "in/a\nb.fa")], "control character"),
    ([Entry("a\tb.fa", "in/a\tb.fa")], "control character"),
    ([Entry("x\udcff.fa", "in/x\udcff.fa")], "not valid UTF-8"),
    ([Entry("s", "a.fa"), Entry("s", "b.fa")], "more than one file"),
])
def test_names_the_outputs_cannot_hold_are_refused(entries, message):
    with pytest.raises(CollectionError, match=message):
        check_entries(entries)


def test_only_the_changed_batch_gets_a_new_id(tmp_path):
    entries = []
    for number in range(5):
        touch(tmp_path / f"{number}.fa")
        entries.append(Entry(f"{number}.fa", str(tmp_path / f"{number}.fa")))
    before = make_batches(entries, 2)
    assert [len(batch.entries) for batch in before] == [2, 2, 1]
    assert [batch.id[:6] for batch in before] == ["00001-", "00002-", "00003-"]
    touch(tmp_path / "3.fa", b">r\nAC\n")
    after = make_batches(entries, 2)
    assert [a.id == b.id for a, b in zip(before, after)] == [True, False, True]


@pytest.mark.parametrize("threads, cores, batches, expected", [
    (2, 16, 1, 16),    # one batch on a large machine takes every core
    (2, 16, 3, 5),
    (2, 8, 20, 2),     # many batches: the setting
    (4, 2, 1, 4),      # more than the cores: the engine scales it down itself
    (2, None, 1, 2),   # on a cluster: the setting
])
def test_batch_threads(threads, cores, batches, expected):
    assert batch_threads(threads, cores, batches) == expected
