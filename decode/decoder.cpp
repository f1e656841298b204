#include "decode/decoder.h"

#include "decode/format_decoders.h"

bool startDecoder(InputFormat format, Decoder& decoder) {
    switch (format) {
        case InputFormat::Gzip:
#if defined(ZENDREL_GZIP_ZLIB)
            return startGzipZlib(decoder);
#else
            return startGzipIsal(decoder);
#endif
        case InputFormat::Zstd:
            return startZstd(decoder);
        case InputFormat::Xz:
            return startXz(decoder);
        case InputFormat::Bzip2:
            return startBzip2(decoder);
        case InputFormat::Raw:
            break;
    }
    return false;
}

void endDecoder(Decoder& decoder) {
    if (decoder.release != nullptr) {
        decoder.release(decoder.state);
    }
}
