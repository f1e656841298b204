"""Counts every byte value in the sequences of FASTA files, and the records.

What a file really holds, case, ambiguity codes, gaps, line ends and stray bytes included, at
the speed the machine reads it: the same counts as the ``zendrel`` tool, from files plain or
compressed with gzip (BGZF included), zstd, xz or bzip2, told from their first bytes.

    >>> import zendrel
    >>> t = zendrel.tally("genome.fa.gz")
    >>> t.records, t.counts["A"], t.gc_share()

Functions:
    tally(path)            the Tally of a file
    tally_bytes(data)      the Tally of bytes taken as a file's content
    read_tallyset(path)    the Tally that a tallyset file holds
Classes:
    Tally                  counts and records, their totals and shares; Tally.write(path)
    Scanner                a Tally fed in pieces of any size
    DamagedInputError      compressed input that is cut short, corrupt or fails a check
    MalformedTallysetError a file that is not a tallyset

The interpreter's lock is released while a file is read and counted, so that threads (as in
``concurrent.futures.ThreadPoolExecutor``) count many files on many cores. Failures raise
OSError with the path (FileNotFoundError, PermissionError, IsADirectoryError, ...) or one of
the errors above.
"""

from __future__ import annotations

import os
from typing import Iterable, Mapping, Optional, Tuple, Union

from . import _zendrel

__all__ = [
    "DamagedInputError",
    "MalformedTallysetError",
    "Scanner",
    "Tally",
    "read_tallyset",
    "tally",
    "tally_bytes",
]

__version__: str = _zendrel.version()

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
BytesLike = Union[bytes, bytearray, memoryview]

_SYMBOLS = 256
_FIRST_WRITTEN = 32  # bytes below are counted but never written to a tallyset file
_RECORD_MARKER = ord(">")


class DamagedInputError(OSError):
    """Compressed input that is cut short, corrupt, fails a check or is followed by bytes that
    begin no further stream: its counts would be incomplete, so none are given.

    Attributes: ``filename`` (the path, or None for bytes) and ``format`` ("gzip", "zstd",
    "xz" or "bzip2").
    """

    def __init__(self, filename: Optional[PathLike], format: str) -> None:
        where = f"{os.fsdecode(filename)}: " if filename is not None else ""
        self._message = f"{where}damaged {format} stream"
        super().__init__(self._message)
        self.filename = filename
        self.format = format

    def __str__(self) -> str:
        return self._message

    def __reduce__(self):  # so that a process pool hands the error back whole
        return (DamagedInputError, (self.filename, self.format))


class MalformedTallysetError(ValueError):
    """A file that does not hold tallyset lines: ``filename`` and ``line`` (from 1) say where."""

    def __init__(self, filename: PathLike, line: int) -> None:
        super().__init__(f"{os.fsdecode(filename)}: line {line} is not a tallyset line")
        self.filename = filename
        self.line = line

    def __reduce__(self):  # so that a process pool hands the error back whole
        return (MalformedTallysetError, (self.filename, self.line))


class Tally:
    """How often each byte value occurs in the sequences of an input, and its records.

    Everything before the first ``>`` and the text of each header line is left out; every
    other byte is counted under its own value, line ends, tabs and NUL included, and each
    ``>`` outside a header opens a record. Tallies add up with ``+`` (and ``sum``).
    """

    __slots__ = ("_counts", "_records")

    def __init__(self, counts: Optional[Mapping[Union[str, int], int]] = None,
                 records: int = 0) -> None:
        """A tally of the given counts (one-character strings, bytes as Latin-1) and records;
        empty by default."""
        values = [0] * _SYMBOLS
        for symbol, count in (counts or {}).items():
            code = _code_of(symbol)
            if code == _RECORD_MARKER:
                raise ValueError("'>' opens a record: give the records apart")
            if count < 0:
                raise ValueError(f"a negative count for {symbol!r}")
            values[code] = int(count)
        if records < 0:
            raise ValueError("a negative number of records")
        self._counts: Tuple[int, ...] = tuple(values)
        self._records = int(records)

    @classmethod
    def _of(cls, counts: Iterable[int], records: int) -> "Tally":
        tally = cls.__new__(cls)
        tally._counts = tuple(counts)
        tally._records = records
        return tally

    @property
    def records(self) -> int:
        """The number of records: the ``>`` bytes outside header lines."""
        return self._records

    @property
    def counts(self) -> dict[str, int]:
        """Every byte value counted at least once, as a one-character string (bytes as
        Latin-1, so that b"\\xe9" is "\\xe9"), with its count, in ascending order: CR, LF, tab
        and NUL included, which the tallyset file does not hold."""
        return {chr(code): count for code, count in enumerate(self._counts) if count}

    def symbols(self) -> dict[str, int]:
        """What the tallyset file holds: the counts of bytes 32 to 255 and, under ``>``, the
        records, in ascending order of byte value."""
        held = {chr(code): count for code, count in enumerate(self._counts)
                if count and code >= _FIRST_WRITTEN}
        if self._records:
            held[">"] = self._records
        return dict(sorted(held.items()))

    @property
    def total(self) -> int:
        """Every byte counted, line ends included."""
        return sum(self._counts)

    @property
    def symbol_total(self) -> int:
        """The bytes from 32 to 255 counted: what the tallyset file's lines other than ``>``
        add up to."""
        return sum(self._counts[_FIRST_WRITTEN:])

    def _sum(self, symbols: str) -> int:
        return sum(self._counts[ord(symbol)] for symbol in symbols)

    def gc_share(self) -> Optional[float]:
        """G and C among the unambiguous bases, either case: (G+C+g+c) / (A+C+G+T+a+c+g+t);
        None without such bases."""
        bases = self._sum("ACGTacgt")
        return self._sum("GCgc") / bases if bases else None

    def soft_masked_share(self) -> Optional[float]:
        """Lower-case bases among the bases and N, either case: (a+c+g+t+n) /
        (A+C+G+T+N+a+c+g+t+n); None without such bytes."""
        bases = self._sum("ACGTNacgtn")
        return self._sum("acgtn") / bases if bases else None

    def write(self, path: PathLike) -> None:
        """Creates or replaces the tallyset file at ``path`` (bytes 0 to 31 are not written);
        a full disk raises OSError rather than leave the file silently short."""
        status, error, _, _, _, _ = _zendrel.write_tallyset(_fspath(path), self._counts,
                                                              self._records)
        _raise_for(status, error, None, 0, path)

    def __add__(self, other: "Tally") -> "Tally":
        if not isinstance(other, Tally):
            return NotImplemented
        return Tally._of((a + b for a, b in zip(self._counts, other._counts)),
                         self._records + other._records)

    def __radd__(self, other: object) -> "Tally":
        if other == 0:  # the start of sum()
            return self
        return NotImplemented

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Tally):
            return NotImplemented
        return self._counts == other._counts and self._records == other._records

    def __hash__(self) -> int:
        return hash((self._counts, self._records))

    def __repr__(self) -> str:
        return f"Tally({self.counts!r}, records={self._records})"


class Scanner:
    """A tally fed an input's bytes in pieces of any size, as they arrive (a socket, a
    generator): any split gives the tally of the whole. The bytes are taken as they are:
    compressed input is not decoded here (``tally_bytes`` decodes it)."""

    __slots__ = ("_scanner",)

    def __init__(self) -> None:
        self._scanner = _zendrel.Scanner()

    def update(self, data: BytesLike) -> None:
        """Scans ``data``, which follows the bytes given before."""
        self._scanner.update(data)

    def tally(self) -> Tally:
        """The tally of the bytes given so far."""
        counts, records = self._scanner.tally()
        return Tally._of(counts, records)


def tally(path: PathLike) -> Tally:
    """The Tally of the file at ``path``, read to its end and decoded if it is compressed,
    exactly as the ``zendrel`` tool counts it."""
    return _tally_of(_zendrel.tally_file(_fspath(path)), path)


def tally_bytes(data: BytesLike) -> Tally:
    """The Tally of ``data`` taken as the content of a file: compressed data is decoded."""
    return _tally_of(_zendrel.tally_bytes(data), None)


def read_tallyset(path: PathLike) -> Tally:
    """The Tally that the tallyset file at ``path`` holds: the counts of bytes 32 to 255 and
    the records (the file does not hold bytes 0 to 31, which are 0 here)."""
    return _tally_of(_zendrel.read_tallyset(_fspath(path)), path)


def _code_of(symbol: Union[str, int]) -> int:
    code = ord(symbol) if isinstance(symbol, str) else symbol
    if not 0 <= code < _SYMBOLS:
        raise ValueError(f"{symbol!r} is no byte value")
    return code


def _fspath(path: PathLike) -> bytes:
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("embedded null byte")
    return encoded


def _tally_of(outcome: Tuple[str, int, str, Tuple[int, ...], int, int],
              path: Optional[PathLike]) -> Tally:
    status, error, format, counts, records, line = outcome
    _raise_for(status, error, format, line, path)
    return Tally._of(counts, records)


def _raise_for(status: str, error: int, format: Optional[str], line: int,
               path: Optional[PathLike]) -> None:
    if status == "ok":
        return
    if status == "damaged":
        raise DamagedInputError(path, format or "compressed")
    if status == "no_memory":
        raise MemoryError(f"{os.fsdecode(path)}: out of memory" if path is not None
                          else "out of memory")
    if status == "malformed":
        raise MalformedTallysetError(path if path is not None else "", line)
    # The system's error: OSError picks FileNotFoundError, PermissionError and the others
    # from the number.
    raise OSError(error, os.strerror(error), path)
