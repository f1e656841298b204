#pragma once

#include <cstddef>

namespace zendrel {

// BGZF is gzip in members of at most 64 KiB, each carrying a "BC" extra field, and a BGZF file
// ends with one fixed empty member. A copy cut at a member boundary is still valid gzip, so
// that member is the only sign of a complete file: one that begins as BGZF must end with it.
// This record keeps the first and the last bytes of the compressed input to tell, whatever the
// pieces the input arrives in.
inline constexpr std::size_t kBgzfHeadBytes = 16;
inline constexpr std::size_t kBgzfEndBytes = 28;

struct BgzfTrail {
    unsigned char head[kBgzfHeadBytes];
    std::size_t headSize;
    unsigned char tail[kBgzfEndBytes];  // the last tailSize bytes seen, oldest first
    std::size_t tailSize;
};

void resetBgzfTrail(BgzfTrail& trail);

// Notes the compressed bytes [begin, end), which follow those noted before.
void noteGzipInput(BgzfTrail& trail, const unsigned char* begin, const unsigned char* end);

// True when the input began as BGZF but its last bytes are not BGZF's end-of-file member.
bool bgzfEndMissing(const BgzfTrail& trail);

}  // namespace zendrel
