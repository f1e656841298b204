/*
 * Judges from a small record of the compressed bytes, which pass by in pieces, whether a BGZF file
 * is whole. The head fills once and then stays, while the tail slides along with the input. Pieces
 * are joined across calls, so the record must be reset before the first and each byte noted once,
 * in order.
 */
#include "decode/bgzf_trail.h"

#include <algorithm>
#include <cstring>

namespace zendrel {
namespace {

constexpr unsigned char kBgzfEnd[kBgzfEndBytes] = {
    0x1f, 0x8b, 0x08, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x06, 0x00, 0x42, 0x43,
    0x02, 0x00, 0x1b, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// A gzip header with the extra-field flag whose first subfield is "BC" of two bytes.
bool beginsAsBgzf(const unsigned char* head) {
    constexpr unsigned char kExtraFlag = 0x04;
    return (head[3] & kExtraFlag) != 0 && head[12] == 'B' && head[13] == 'C' && head[14] == 2 &&
           head[15] == 0;
}

}  // namespace

void resetBgzfTrail(BgzfTrail& trail) {
    trail.headSize = 0;
    trail.tailSize = 0;
}

void noteGzipInput(BgzfTrail& trail, const unsigned char* begin, const unsigned char* end) {
    const auto size = static_cast<std::size_t>(end - begin);
    const std::size_t toHead = std::min(size, kBgzfHeadBytes - trail.headSize);
    std::memcpy(trail.head + trail.headSize, begin, toHead);
    trail.headSize += toHead;

    if (size >= kBgzfEndBytes) {
        std::memcpy(trail.tail, end - kBgzfEndBytes, kBgzfEndBytes);
        trail.tailSize = kBgzfEndBytes;
        return;
    }
    // With 28 bytes held and a piece of 10, the last 18 move to the front and the piece follows,
    // 28 again; with 5 held, all 5 stay and the tail grows to 15.
    const std::size_t keep = std::min(trail.tailSize, kBgzfEndBytes - size);
    std::memmove(trail.tail, trail.tail + trail.tailSize - keep, keep);
    std::memcpy(trail.tail + keep, begin, size);
    trail.tailSize = keep + size;
}

bool bgzfEndMissing(const BgzfTrail& trail) {
    if (trail.headSize < kBgzfHeadBytes || !beginsAsBgzf(trail.head)) {
        return false;
    }
    return trail.tailSize != kBgzfEndBytes || std::memcmp(trail.tail, kBgzfEnd, kBgzfEndBytes) != 0;
}

}  // namespace zendrel
