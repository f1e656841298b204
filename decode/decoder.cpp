/*
 * Puts the format libraries behind one interface by switching on the decoder's kind. startDecoder
 * stores the kind and fills the union member that belongs to it; decode and endDecoder read that
 * same member, so the kind must not change in between. Member formats run through decodeMembers,
 * which shares the decoder's MemberLoop from call to call, while xz is handed the buffers
 * directly. A decoder is started, decoded with as often as needed, then ended.
 */
#include "decode/decoder.h"

#include "decode/format_decoders.h"
#include "decode/member_loop.h"

namespace zendrel {
namespace {

// Each gzip decoder is built where its library is at hand, and one of them is the build's
// choice for gzip input; a static build has no ISA-L, and a build may leave zlib out.
#if defined(ZENDREL_WITH_GZIP_ISAL)
constexpr bool kWithGzipIsal = true;
#else
constexpr bool kWithGzipIsal = false;
#endif
#if defined(ZENDREL_WITH_GZIP_ZLIB)
constexpr bool kWithGzipZlib = true;
#else
constexpr bool kWithGzipZlib = false;
#endif

}  // namespace

DecoderKind decoderKindOf(InputFormat format) {
    switch (format) {
        case InputFormat::Zstd:
            return DecoderKind::Zstd;
        case InputFormat::Xz:
            return DecoderKind::Xz;
        case InputFormat::Bzip2:
            return DecoderKind::Bzip2;
        // Raw is listed only so that the switch names every format; it has no decoder of its own
        // and would get the gzip one.
        case InputFormat::Gzip:
        case InputFormat::Raw:
            break;
    }
#if defined(ZENDREL_GZIP_ZLIB)
    // This macro chooses the library for gzip input, while the ZENDREL_WITH_ ones say which are
    // built. The chosen one must be built too, or startDecoder gives NoMemory for gzip.
    return DecoderKind::GzipZlib;
#else
    return DecoderKind::GzipIsal;
#endif
}

bool decoderBuilt(DecoderKind kind) {
    switch (kind) {
        case DecoderKind::GzipIsal:
            return kWithGzipIsal;
        case DecoderKind::GzipZlib:
            return kWithGzipZlib;
        case DecoderKind::Zstd:
        case DecoderKind::Xz:
        case DecoderKind::Bzip2:
            break;
    }
    return true;
}

DecodeStatus startDecoder(Decoder& decoder, DecoderKind kind) {
    decoder = Decoder{kind, MemberLoop{false}, {}};
    // Stays false for a gzip kind that is not built, as its case below is then a bare break.
    bool started = false;
    switch (kind) {
        case DecoderKind::GzipIsal:
#if defined(ZENDREL_WITH_GZIP_ISAL)
            decoder.state.gzipIsal = startGzipIsal();
            started = decoder.state.gzipIsal != nullptr;
#endif
            break;
        case DecoderKind::GzipZlib:
#if defined(ZENDREL_WITH_GZIP_ZLIB)
            decoder.state.gzipZlib = startGzipZlib();
            started = decoder.state.gzipZlib != nullptr;
#endif
            break;
        case DecoderKind::Zstd:
            decoder.state.zstd = startZstd();
            started = decoder.state.zstd != nullptr;
            break;
        case DecoderKind::Xz:
            decoder.state.xz = startXz();
            started = decoder.state.xz != nullptr;
            break;
        case DecoderKind::Bzip2:
            decoder.state.bzip2 = startBzip2();
            started = decoder.state.bzip2 != nullptr;
            break;
    }
    return started ? DecodeStatus::Going : DecodeStatus::NoMemory;
}

DecodeStatus decode(Decoder& decoder, DecodeBuffers& buffers) {
    // The state pointers are dereferenced without a null check, so a decoder may come here only
    // after startDecoder returned Going and before endDecoder.
    switch (decoder.kind) {
        case DecoderKind::GzipIsal:
#if defined(ZENDREL_WITH_GZIP_ISAL)
            return decodeMembers(*decoder.state.gzipIsal, decoder.members, buffers);
#else
            break;
#endif
        case DecoderKind::GzipZlib:
#if defined(ZENDREL_WITH_GZIP_ZLIB)
            return decodeMembers(*decoder.state.gzipZlib, decoder.members, buffers);
#else
            break;
#endif
        case DecoderKind::Zstd:
            return decodeMembers(*decoder.state.zstd, decoder.members, buffers);
        case DecoderKind::Xz:
            return decodeXz(*decoder.state.xz, buffers);
        case DecoderKind::Bzip2:
            return decodeMembers(*decoder.state.bzip2, decoder.members, buffers);
    }
    // Reached only by a gzip kind that is not built, and the same answer startDecoder gives for
    // it.
    return DecodeStatus::NoMemory;
}

void endDecoder(Decoder& decoder) {
    switch (decoder.kind) {
        case DecoderKind::GzipIsal:
#if defined(ZENDREL_WITH_GZIP_ISAL)
            endState(decoder.state.gzipIsal);
#endif
            break;
        case DecoderKind::GzipZlib:
#if defined(ZENDREL_WITH_GZIP_ZLIB)
            endState(decoder.state.gzipZlib);
#endif
            break;
        case DecoderKind::Zstd:
            endState(decoder.state.zstd);
            break;
        case DecoderKind::Xz:
            endState(decoder.state.xz);
            break;
        case DecoderKind::Bzip2:
            endState(decoder.state.bzip2);
            break;
    }
    // Drops the pointer just freed. The kind stays as it was, so the decoder still looks usable
    // but must be started again before it decodes.
    decoder.state = {};
}

}  // namespace zendrel
