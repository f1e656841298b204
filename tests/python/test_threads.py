"""Show that many threads tallying different files at once each get their own file's tally,
plain and compressed, and that scanners on separate threads keep apart: every read owns its
buffers and decoder, and none is shared between calls."""

import concurrent.futures

import zendrel
from conftest import COMPRESSORS, compress, fasta_text


def test_threads_tallying_different_files_get_each_files_tally(tmp_path):
    formats = ["raw"] + sorted(COMPRESSORS)
    paths = []
    expected = {}
    for k in range(48):
        text = fasta_text(seed=1000 + k, records=10 + k)
        fmt = formats[k % len(formats)]
        path = tmp_path / f"f{k}.{fmt}"
        path.write_bytes(text if fmt == "raw" else compress(text, fmt))
        paths.append(path)
        expected[path] = zendrel.tally_bytes(text)
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(4):
            for path, got in zip(paths, pool.map(zendrel.tally, paths)):
                assert got == expected[path], path


def test_scanners_on_separate_threads_keep_apart():
    inputs = [fasta_text(seed=2000 + k) for k in range(16)]

    def scan(data):
        scanner = zendrel.Scanner()
        for at in range(0, len(data), 997):
            scanner.update(data[at:at + 997])
        return scanner.tally()

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for data, got in zip(inputs, pool.map(scan, inputs * 3)):
            assert got == zendrel.tally_bytes(data)


def test_one_scanner_fed_from_several_threads_counts_every_piece():
    piece = b"ACGT\n" * 1000
    scanner = zendrel.Scanner()
    scanner.update(b">s\n")
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        list(pool.map(scanner.update, [piece] * 64))
    assert scanner.tally() == zendrel.tally_bytes(b">s\n" + piece * 64)
