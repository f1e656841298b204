/*
 * Writes tallies to tallyset files and reads them back. The path functions open and close the file
 * around the stream functions, which convert between Tally and the SymbolTally that the report
 * code works on. Reading adds to the caller's tally instead of replacing it.
 */
#include <cerrno>
#include <cstdio>

#include "api/convert.h"
#include "report/tally_reader.h"
#include "report/tally_report.h"
#include "zendrel/tally.h"

namespace zendrel {

bool writeTallyset(std::FILE* stream, const Tally& tally) {
    writeTallyReport(stream, symbolTallyOf(tally));
    return std::ferror(stream) == 0;
}

Result writeTallysetFile(const char* path, const Tally& tally) {
    std::FILE* output = std::fopen(path, "w");
    if (output == nullptr) {
        return resultOf(Status::CannotCreate, errno);
    }
    // Buffered writes fail late: a full disk may show only in the error flag, the flush or the
    // close, and each must be checked for the file to be known complete.
    errno = 0;
    bool failed = !writeTallyset(output, tally);
    int error = errno;
    // The flush stands before the || so that it runs even after a failed write; the close below
    // does likewise, or the file would stay open.
    failed = std::fflush(output) != 0 || failed;
    // The first error number found is kept, since it is nearest to the cause.
    error = error != 0 ? error : errno;
    failed = std::fclose(output) != 0 || failed;
    error = error != 0 ? error : errno;
    if (failed) {
        return resultOf(Status::WriteError, error != 0 ? error : EIO);
    }
    return resultOf(Status::Ok, 0);
}

Result readTallyset(std::FILE* stream, Tally& tally) {
    SymbolTally read;
    std::size_t line = 0;
    // Cleared so that a number left by an earlier call is not reported as this read's error.
    errno = 0;
    switch (readTallyReport(stream, read, line)) {
        case TallysetRead::Read:
            addToTally(read, tally);
            return resultOf(Status::Ok, 0);
        case TallysetRead::ReadError:
            return resultOf(Status::ReadError, errno != 0 ? errno : EIO);
        case TallysetRead::Malformed:
            break;
    }
    Result result = resultOf(Status::Malformed, 0);
    result.line = line;
    return result;
}

Result readTallysetFile(const char* path, Tally& tally) {
    std::FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        return resultOf(Status::CannotOpen, errno);
    }
    const Result result = readTallyset(stream, tally);
    std::fclose(stream);
    return result;
}

}  // namespace zendrel
