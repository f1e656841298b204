#include "decode/decoder.h"

#include "decode/format_decoders.h"

namespace {

bool startNothing(Decoder& decoder) {
    decoder = Decoder{};
    return false;
}

}  // namespace

DecoderStart decoderStartOf(InputFormat format) {
    switch (format) {
        case InputFormat::Gzip:
#if defined(ZENDREL_GZIP_ZLIB)
            return startGzipZlib;
#else
            return startGzipIsal;
#endif
        case InputFormat::Zstd:
            return startZstd;
        case InputFormat::Xz:
            return startXz;
        case InputFormat::Bzip2:
            return startBzip2;
        case InputFormat::Raw:
            break;
    }
    return startNothing;
}

void endDecoder(Decoder& decoder) {
    if (decoder.release != nullptr) {
        decoder.release(decoder.state);
    }
}
