#pragma once

#include <cstddef>

namespace zendrel {

// How the bytes of an input are stored. Told from the first bytes alone, never from a name, so
// that pipes, FIFOs and files without a suffix are read alike.
enum class InputFormat {
    Raw,    // anything that carries no signature below: counted as it stands
    Gzip,   // gzip members, one or several; BGZF is such a file
    Zstd,   // zstd frames, skippable frames among them
    Xz,     // xz streams, with stream padding between and after them
    Bzip2,  // bzip2 streams, one or several
};

// The longest signature: bzip2's "BZh", a level digit and the six bytes of a block or
// end-of-stream magic. An input shorter than this is recognised from all of its bytes.
inline constexpr std::size_t kLongestSignature = 10;

// The format of an input that begins with the `size` bytes at `data` (at least
// kLongestSignature of them unless the input is shorter). A prefix of a signature, or a
// signature with a wrong byte in it, is Raw: such input is counted byte for byte.
InputFormat recogniseFormat(const unsigned char* data, std::size_t size);

}  // namespace zendrel
