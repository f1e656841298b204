#pragma once

#include "decode/decoder.h"

// The decoder of each format, set up on the format's single state. Two decoders read gzip:
// ISA-L's, the fastest, and zlib's, for builds that cannot link ISA-L (it ships no static
// library); startDecoder uses the one that the build chose.
bool startGzipIsal(Decoder& decoder);
bool startGzipZlib(Decoder& decoder);
bool startZstd(Decoder& decoder);
bool startXz(Decoder& decoder);
bool startBzip2(Decoder& decoder);
