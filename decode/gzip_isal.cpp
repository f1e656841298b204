#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "decode/bgzf_trail.h"
#include "decode/format_decoders.h"

namespace zendrel {
namespace {

// Each member's header is read here, and the library is given only its deflate data and
// trailer (whose CRC-32 and length it checks): its own reading of a header that comes in
// pieces gets the header's checksum (FHCRC) wrong both ways, and it does not check the
// reserved flags. A header is the fixed ten bytes (magic, method 8, flags at the fourth), then
// as its flags say an extra field of a given length, a name and a comment ended by NUL, and
// the low half of the CRC-32 of the bytes before it.
enum class HeaderPart { Fixed, ExtraLength, Extra, Name, Comment, Checksum, Done };

struct HeaderReader {
    HeaderPart part;
    std::size_t left;  // bytes left in the part, for parts of known length
    unsigned char flags;
    std::size_t extraLength;
    std::uint32_t crc;     // of the header bytes so far, its checksum aside
    std::uint32_t stored;  // the checksum, as far as it has come
};

constexpr std::size_t kFixedHeaderBytes = 10;
constexpr unsigned char kFixedStart[] = {0x1F, 0x8B, 0x08};
constexpr std::size_t kFlagOffset = 3;
constexpr unsigned char kHeaderChecksumFlag = 0x02;
constexpr unsigned char kExtraFlag = 0x04;
constexpr unsigned char kNameFlag = 0x08;
constexpr unsigned char kCommentFlag = 0x10;
constexpr unsigned char kReservedFlags = 0xE0;

void startHeader(HeaderReader& header) {
    header = {HeaderPart::Fixed, kFixedHeaderBytes, 0, 0, 0, 0};
}

// Moves on to the next part of the header that its flags say it has.
void nextHeaderPart(HeaderReader& header) {
    const unsigned char flags = header.flags;
    switch (header.part) {
        case HeaderPart::Fixed:
            header.part = HeaderPart::ExtraLength;
            header.left = 2;
            if ((flags & kExtraFlag) != 0) {
                return;
            }
            [[fallthrough]];
        case HeaderPart::ExtraLength:
            header.part = HeaderPart::Extra;
            header.left = header.extraLength;
            if (header.left != 0) {
                return;
            }
            [[fallthrough]];
        case HeaderPart::Extra:
            header.part = HeaderPart::Name;
            if ((flags & kNameFlag) != 0) {
                return;
            }
            [[fallthrough]];
        case HeaderPart::Name:
            header.part = HeaderPart::Comment;
            if ((flags & kCommentFlag) != 0) {
                return;
            }
            [[fallthrough]];
        case HeaderPart::Comment:
            header.part = HeaderPart::Checksum;
            header.left = 2;
            if ((flags & kHeaderChecksumFlag) != 0) {
                return;
            }
            [[fallthrough]];
        case HeaderPart::Checksum:
        case HeaderPart::Done:
            header.part = HeaderPart::Done;
            return;
    }
}

// Reads header bytes from `p` up to `end` or the header's end; returns where it stopped, or
// nullptr where the header is damaged.
const unsigned char* readHeader(HeaderReader& header, const unsigned char* p,
                                const unsigned char* end) {
    for (; p < end && header.part != HeaderPart::Done; ++p) {
        const unsigned char byte = *p;
        switch (header.part) {
            case HeaderPart::Fixed: {
                const std::size_t at = kFixedHeaderBytes - header.left;
                if (at < sizeof kFixedStart && byte != kFixedStart[at]) {
                    return nullptr;
                }
                if (at == kFlagOffset) {
                    if ((byte & kReservedFlags) != 0) {
                        return nullptr;
                    }
                    header.flags = byte;
                }
                break;
            }
            case HeaderPart::ExtraLength:
                header.extraLength |= std::size_t{byte} << (8 * (2 - header.left));
                break;
            case HeaderPart::Name:
            case HeaderPart::Comment:
                // A NUL ends the field: its count of bytes left reaches 0 there only.
                header.left = byte == 0 ? 1 : 2;
                break;
            case HeaderPart::Checksum:
                header.stored |= std::uint32_t{byte} << (8 * (2 - header.left));
                break;
            case HeaderPart::Extra:
            case HeaderPart::Done:
                break;
        }
        if (header.part != HeaderPart::Checksum) {
            header.crc = crc32_gzip_refl(header.crc, &byte, 1);
        }
        if (--header.left == 0) {
            if (header.part == HeaderPart::Checksum && header.stored != (header.crc & 0xFFFF)) {
                return nullptr;
            }
            nextHeaderPart(header);
        }
    }
    return p;
}

}  // namespace

struct GzipIsalState {
    inflate_state inflate;
    HeaderReader header;
    BgzfTrail trail;
};

GzipIsalState* startGzipIsal() {
    auto* state = static_cast<GzipIsalState*>(std::calloc(1, sizeof(GzipIsalState)));
    if (state == nullptr) {
        return nullptr;
    }
    isal_inflate_init(&state->inflate);
    state->inflate.crc_flag = ISAL_GZIP_NO_HDR_VER;
    startHeader(state->header);
    resetBgzfTrail(state->trail);
    return state;
}

// The library stops after the trailer, and takes an input that ends inside a member for a
// pause, not an error.
StepResult stepMember(GzipIsalState& state, DecodeBuffers& buffers) {
    inflate_state& inflate = state.inflate;
    const unsigned char* const inBefore = buffers.in;
    if (state.header.part != HeaderPart::Done) {
        const unsigned char* const past = readHeader(state.header, buffers.in, buffers.inEnd);
        if (past == nullptr) {
            return StepResult::Damaged;
        }
        buffers.in = past;
        noteGzipInput(state.trail, inBefore, past);
        if (state.header.part != HeaderPart::Done) {
            return StepResult::Decoded;
        }
    }
    const unsigned char* const dataBefore = buffers.in;
    inflate.next_in = const_cast<std::uint8_t*>(buffers.in);
    inflate.avail_in = static_cast<std::uint32_t>(buffers.inEnd - buffers.in);
    inflate.next_out = buffers.out;
    inflate.avail_out = static_cast<std::uint32_t>(buffers.outEnd - buffers.out);
    const int result = isal_inflate(&inflate);
    buffers.in = inflate.next_in;
    buffers.out = inflate.next_out;
    noteGzipInput(state.trail, dataBefore, buffers.in);
    if (result != ISAL_DECOMP_OK) {
        return StepResult::Damaged;
    }
    return inflate.block_state == ISAL_BLOCK_FINISH ? StepResult::MemberEnded : StepResult::Decoded;
}

DecodeStatus restartMember(GzipIsalState& state) {
    isal_inflate_reset(&state.inflate);
    state.inflate.crc_flag = ISAL_GZIP_NO_HDR_VER;
    startHeader(state.header);
    return DecodeStatus::Going;
}

bool inputComplete(const GzipIsalState& state) {
    return !bgzfEndMissing(state.trail);
}

void endState(GzipIsalState* state) {
    std::free(state);
}

}  // namespace zendrel
