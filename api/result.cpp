/*
 * Turns result values into text for people and adds one tally to another. describeResult picks a
 * message by the status and, for a damaged stream, takes the format's name from formatName. It
 * writes into the caller's buffer and returns that same buffer, so the call can stand straight in
 * a print statement.
 */
#include <cstdio>
#include <cstring>

#include "api/convert.h"
#include "version.h"
#include "zendrel/tally.h"

namespace zendrel {

const char* version() {
    return ZENDREL_VERSION;
}

// Adds slot by slot onto what sum already holds, so a plain total must start from a zeroed tally.
void addTally(Tally& sum, const Tally& more) {
    for (std::size_t symbol = 0; symbol < sum.counts.size(); ++symbol) {
        sum.counts[symbol] += more.counts[symbol];
    }
    sum.records += more.records;
}

// A value outside the named ones leaves the switch as Raw does, and so reads "raw" too.
const char* formatName(Format format) {
    switch (format) {
        case Format::Gzip:
            return "gzip";
        case Format::Zstd:
            return "zstd";
        case Format::Xz:
            return "xz";
        case Format::Bzip2:
            return "bzip2";
        case Format::Raw:
            break;
    }
    return "raw";
}

const char* describeResult(const Result& result, char* buffer, std::size_t size) {
    // Without room even for the terminating zero the buffer stays untouched; otherwise snprintf
    // cuts a long message to fit and still ends it.
    if (size == 0) {
        return buffer;
    }
    // The GNU strerror_r, which may return a static text instead of filling the buffer.
    char errorText[256];
    const char* error = strerror_r(result.error, errorText, sizeof errorText);
    switch (result.status) {
        case Status::Ok:
            std::snprintf(buffer, size, "ok");
            break;
        case Status::CannotOpen:
            std::snprintf(buffer, size, "cannot open: %s", error);
            break;
        case Status::ReadError:
            std::snprintf(buffer, size, "cannot read: %s", error);
            break;
        case Status::Damaged:
            std::snprintf(buffer, size, "damaged %s stream", formatName(result.format));
            break;
        case Status::NoMemory:
            std::snprintf(buffer, size, "out of memory");
            break;
        case Status::CannotCreate:
            std::snprintf(buffer, size, "cannot create: %s", error);
            break;
        case Status::WriteError:
            std::snprintf(buffer, size, "cannot write: %s", error);
            break;
        case Status::Malformed:
            std::snprintf(buffer, size, "not a tallyset file: line %zu", result.line);
            break;
    }
    return buffer;
}

}  // namespace zendrel
