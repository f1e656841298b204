#pragma once

// Zendrel's C++ interface: the counts of every byte value in the sequences of a FASTA input and
// its records, from a file, a stream or bytes in memory, plain or compressed (gzip, BGZF, zstd,
// xz, bzip2, told from the first bytes), and the tallyset file that holds them.
//
// Nothing here throws, ends the process or keeps state between calls: every call and every
// scanner owns its buffers, so that separate inputs may be counted on separate threads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#if defined(__GNUC__)
#define ZENDREL_API __attribute__((visibility("default")))
#else
#define ZENDREL_API
#endif

namespace zendrel {

// The version of the library, as in "0.1.0".
ZENDREL_API const char* version();

// What an input holds: how often each byte value occurs in its sequences, bytes 0 to 31 (line
// ends, tabs, NUL) included, and how many records it has. Everything before the first '>' and
// the text of each header line is left out; a '>' outside a header opens a record, so
// counts['>'] stays 0. A Tally starts empty.
struct Tally {
    std::array<std::uint64_t, 256> counts{};
    std::uint64_t records = 0;
};

// Adds the counts and records of `more` to `sum`.
ZENDREL_API void addTally(Tally& sum, const Tally& more);

// How an input's bytes are stored, as told from its first bytes.
enum class Format { Raw, Gzip, Zstd, Xz, Bzip2 };

// "raw", "gzip", "zstd", "xz" or "bzip2".
ZENDREL_API const char* formatName(Format format);

enum class Status {
    Ok,
    CannotOpen,    // the input could not be opened; `error` says why
    ReadError,     // a read failed part way (a directory, an I/O error); `error` says why
    Damaged,       // the compressed input, of `format`, is cut short, corrupt or fails a check
    NoMemory,      // memory for a buffer or a decoder could not be had
    CannotCreate,  // the tallyset file could not be created or truncated; `error` says why
    WriteError,    // writing, flushing or closing the tallyset file failed; `error` says why
    Malformed,     // the tallyset file holds something else than tallyset lines, at `line`
};

// The outcome of a call: Ok, or what failed.
struct Result {
    Status status;
    int error;         // the system's error number (errno) where `status` says so, else 0
    Format format;     // of the input read, told from its first bytes
    std::size_t line;  // for Malformed: the first line, counted from 1, that is not one
};

// One line of text for `result`, such as "cannot open: No such file or directory" or "damaged
// gzip stream", written into `buffer` (cut to its `size`, NUL-terminated when `size` > 0);
// returns `buffer`.
ZENDREL_API const char* describeResult(const Result& result, char* buffer, std::size_t size);

// Reads the file at `path` to its end, decoding it if it is compressed, as the zendrel tool
// does, and adds what it holds to `tally`; on any failure `tally` is left as it was.
ZENDREL_API Result tallyFile(const char* path, Tally& tally);

// The same for an open stream, read from its current position until a read yields nothing; the
// stream is neither rewound nor closed.
ZENDREL_API Result tallyStream(std::FILE* stream, Tally& tally);

// The same for the `size` bytes at `data`, taken as the content of a file.
ZENDREL_API Result tallyBytes(const void* data, std::size_t size, Tally& tally);

// A scanner fed an input's bytes in pieces of any size, as they arrive: any split of an input
// gives the same tally as the whole. It takes the bytes as they are (it decodes nothing). One
// scanner is one input; separate scanners may be used on separate threads.
struct Scanner;

// A new scanner at the start of an input, or null when memory is lacking.
ZENDREL_API Scanner* newScanner();

// Scans the `size` bytes at `data`, which follow those given before.
ZENDREL_API void feedScanner(Scanner& scanner, const void* data, std::size_t size);

// What the bytes given so far hold.
ZENDREL_API Tally scannerTally(const Scanner& scanner);

// Frees a scanner; takes null.
ZENDREL_API void deleteScanner(Scanner* scanner);

// The tallyset file: one line "S N" for each byte value S from 32 to 255 with a count, in
// ascending order, S as the raw byte and N in decimal, the line for '>' holding the records.
// Bytes 0 to 31 are never written.

// Writes `tally` to `stream` as a tallyset; false when a write failed.
ZENDREL_API bool writeTallyset(std::FILE* stream, const Tally& tally);

// Creates or replaces the file at `path` with the tallyset of `tally`; a full disk is a
// WriteError, found in the write, the flush or the close.
ZENDREL_API Result writeTallysetFile(const char* path, const Tally& tally);

// Reads a tallyset from `stream` and adds its counts and records to `tally` (bytes 0 to 31 are
// not in the file); on any failure `tally` is left as it was. Lines end in LF or CR LF.
ZENDREL_API Result readTallyset(std::FILE* stream, Tally& tally);

// The same for the file at `path`.
ZENDREL_API Result readTallysetFile(const char* path, Tally& tally);

}  // namespace zendrel
