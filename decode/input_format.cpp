#include "decode/input_format.h"

#include <cstring>

namespace zendrel {
namespace {

bool startsWith(const unsigned char* data, std::size_t size, const char* signature,
                std::size_t length) {
    return size >= length && std::memcmp(data, signature, length) == 0;
}

// Every zstd file that the usual tools write starts with a frame; some start with a skippable
// frame, whose magic number takes any of 16 values in its low four bits.
bool isZstd(const unsigned char* data, std::size_t size) {
    if (startsWith(data, size, "\x28\xB5\x2F\xFD", 4)) {
        return true;
    }
    return size >= 4 && (data[0] & 0xF0) == 0x50 && data[1] == 0x2A && data[2] == 0x4D &&
           data[3] == 0x18;
}

// "BZh" alone is plain text, and so are the ten bytes of a whole bzip2 signature; only all ten
// together make one: a level digit, then the magic of a first block or of the end of an empty
// stream.
bool isBzip2(const unsigned char* data, std::size_t size) {
    if (size < kLongestSignature || !startsWith(data, size, "BZh", 3) || data[3] < '1' ||
        data[3] > '9') {
        return false;
    }
    return std::memcmp(data + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0 ||
           std::memcmp(data + 4, "\x17\x72\x45\x38\x50\x90", 6) == 0;
}

}  // namespace

InputFormat recogniseFormat(const unsigned char* data, std::size_t size) {
    // The third byte is the compression method; 8 (deflate) is the only one defined.
    if (startsWith(data, size, "\x1F\x8B\x08", 3)) {
        return InputFormat::Gzip;
    }
    if (isZstd(data, size)) {
        return InputFormat::Zstd;
    }
    if (startsWith(data, size, "\xFD\x37\x7A\x58\x5A\x00", 6)) {
        return InputFormat::Xz;
    }
    if (isBzip2(data, size)) {
        return InputFormat::Bzip2;
    }
    return InputFormat::Raw;
}

}  // namespace zendrel
