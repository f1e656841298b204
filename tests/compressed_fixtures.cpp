/*
 * Builds the compressed inputs, sound and damaged, that the tests feed to the tool. One repeatable
 * FASTA text is generated, run through the real command-line compressors in a shell, and then
 * joined, cut or altered byte by byte where a case needs a form that the compressors do not write.
 * Both tables are built at their first use and kept for the rest of the process, so the
 * compressors run once for each entry. A test must therefore check for missing tools before it
 * asks for either table, since a failed command is reported as a test failure.
 */
#include "compressed_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "file_helpers.h"
#include "run_tool.h"

using zendrel::InputFormat;

namespace {

// A small generator of its own, so that the text is the same on every platform.
struct Lcg {
    std::uint64_t state;
    // Returns a value from 0 to bound - 1; bound must not be zero.
    unsigned next(unsigned bound) {
        // Unsigned arithmetic wraps modulo 2^64, which is well defined and gives the same sequence
        // everywhere.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The upper 31 bits are used because the low bits of such a generator repeat after short
        // periods.
        return static_cast<unsigned>((state >> 33) % bound);
    }
};

// `symbols` says how many characters of `alphabet` to draw from and must not exceed its length;
// `width` must not be zero. A line end follows each full line and the last symbol, and a length
// that is a multiple of the width still gets just one there. For example, 3000 symbols at width 80
// make 37 full lines and one of 40.
void appendSequence(std::string& text, Lcg& random, std::size_t length, const char* alphabet,
                    unsigned symbols, std::size_t width, const char* lineEnd) {
    for (std::size_t at = 0; at < length; ++at) {
        text += alphabet[random.next(symbols)];
        if ((at + 1) % width == 0 || at + 1 == length) {
            text += lineEnd;
        }
    }
}

// Both tables and the two parts below share this one text, so what was compressed and what is
// expected after decoding cannot drift apart.
const std::string& fixtureText() {
    static const std::string text = fixtureFasta(300'000);
    return text;
}

// The text cut in two inside a line, so that a second part continues a record of the first.
std::string firstPart() {
    return fixtureText().substr(0, 123'457);
}
std::string secondPart() {
    return fixtureText().substr(123'457);
}

// A zstd skippable frame: magic, little-endian length, that many bytes of anything.
std::string skippableFrame(const std::string& payload) {
    std::string frame = "\x50\x2A\x4D\x18";
    // Lowest byte first: the payload "payload" gives 07 00 00 00, and the whole frame is then 8 +
    // 7 = 15 bytes long.
    for (int shift = 0; shift < 32; shift += 8) {
        frame += static_cast<char>((payload.size() >> shift) & 0xFF);
    }
    return frame + payload;
}

// Works on a copy, so the sound bytes stay usable for further cases. XOR with a nonzero value is
// certain to change the byte; `at` must lie inside the string.
std::string flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    return bytes;
}

}  // namespace

std::string fixtureFasta(std::size_t bytes) {
    Lcg random{20141205};
    std::string text = "; a comment line before the first record\n";
    // The size is tested between records, so the last record is complete and the text ends at or
    // somewhat past `bytes`.
    for (unsigned record = 0; text.size() < bytes; ++record) {
        text += ">record" + std::to_string(record) + " a header > with a marker inside\n";
        // The five kinds take turns. Their lengths run from 22 symbols, less than one line, up to
        // 12999 in the first kind (4000 plus at most 8999).
        switch (record % 5) {
            case 0:
                appendSequence(text, random, 4000 + random.next(9000), "ACGT", 4, 60, "\n");
                break;
            case 1:
                appendSequence(text, random, 3000, "acgtnNRY-", 9, 80, "\n");
                break;
            case 2:
                appendSequence(text, random, 22, "ACGU", 4, 80, "\n");
                break;
            case 3:
                appendSequence(text, random, 900, "ACDEFGHIKLMNPQRSTVWY*", 21, 60, "\r\n");
                break;
            default:
                appendSequence(text, random, 2000, "ACGTN\t \xE9", 8, 70, "\n");
                break;
        }
    }
    return text;
}

// gzip with a header checksum (FHCRC), which gzip itself never writes: a member from Python's
// gzip module, its flag set and the checksum put after the fixed header, flipped in its lowest
// bit when `wrong`.
std::string gzipWithHeaderChecksum(bool wrong) {
    // The flag is set before the checksum is computed, because the checksum covers the flag byte
    // too. The script stands in double quotes for the shell, so the Python code inside must keep
    // to single quotes.
    return std::string(
               "python3 -c \"import gzip, struct, sys, zlib; "
               "m = bytearray(gzip.compress(sys.stdin.buffer.read(), mtime=0)); "
               "m[3] |= 2; "
               "c = (zlib.crc32(bytes(m[:10])) & 0xFFFF) ^ ") +
           (wrong ? "1" : "0") +
           "; sys.stdout.buffer.write(bytes(m[:10]) + struct.pack('<H', c) + bytes(m[10:]))\"";
}

std::string missingFixtureTools() {
    const char* path = std::getenv("PATH");
    const std::string directories = path != nullptr ? path : "";
    std::string missing;
    for (const char* tool : {"gzip", "bgzip", "zstd", "xz", "bzip2", "python3"}) {
        bool found = false;
        // The `<=` allows one last empty entry, which stands for the current directory. With "/a:"
        // the passes see "/a" at 0 and "" at 3, then `at` becomes 4 and the loop ends. An unset
        // PATH is handled like an empty one.
        for (std::size_t at = 0; !found && at <= directories.size();) {
            std::size_t end = directories.find(':', at);
            if (end == std::string::npos) {
                end = directories.size();
            }
            const std::string directory = directories.substr(at, end - at);
            found = access(((directory.empty() ? "." : directory) + "/" + tool).c_str(), X_OK) == 0;
            at = end + 1;
        }
        if (!found) {
            missing += missing.empty() ? tool : std::string(" ") + tool;
        }
    }
    return missing;
}

std::string compressWith(const std::string& command, const std::string& text) {
    const std::string dir = makeTempDir();
    writeFile(dir + "/in", text);
    // The redirections are appended to the command's text, so in a chain such as "cp in x.fa &&
    // gzip -c x.fa" they apply to the last command alone. The names `in` and `out` are relative to
    // the new directory.
    RunningTool shell = startTool({"-c", command + " < in > out"}, dir, -1, "/bin/sh");
    const ToolResult result = finishTool(shell);
    // Must come before the directory is removed. The fallback covers a shell that failed before it
    // created `out`.
    std::string out = readFile(dir + "/out").value_or("");
    std::filesystem::remove_all(dir);
    if (result.exitStatus != 0) {
        ADD_FAILURE() << "`" << command << "` failed (the tests need gzip, bgzip from tabix, "
                      << "zstd, xz and bzip2): " << result.standardError;
        return {};
    }
    return out;
}

// Callers may keep references into the table, as it is never changed once built.
const std::vector<ValidFixture>& validFixtures() {
    static const std::vector<ValidFixture> fixtures = [] {
        const std::string& text = fixtureText();
        // Fixtures made of two parts check that decoding goes on after the first stream ends.
        // Since the cut falls inside a line, the tool must also carry its place in the record
        // across the join.
        const std::string a = firstPart();
        const std::string b = secondPart();
        std::vector<ValidFixture> all = {
            {"gzip fast", InputFormat::Gzip, compressWith("gzip -1", text), text},
            {"gzip best", InputFormat::Gzip, compressWith("gzip -9", text), text},
            {"gzip with a file name in its header", InputFormat::Gzip,
             compressWith("cp in x.fa && gzip -c x.fa", text), text},
            {"gzip of two members", InputFormat::Gzip,
             compressWith("gzip -1", a) + compressWith("gzip -9", b), text},
            {"gzip with a header checksum", InputFormat::Gzip,
             compressWith(gzipWithHeaderChecksum(false), text), text},
            {"BGZF fast", InputFormat::Gzip, compressWith("bgzip -l 1 -c", text), text},
            {"BGZF best", InputFormat::Gzip, compressWith("bgzip -l 9 -c", text), text},
            {"two BGZF files end to end", InputFormat::Gzip,
             compressWith("bgzip -c", a) + compressWith("bgzip -c", b), text},
            {"zstd fast", InputFormat::Zstd, compressWith("zstd -q -1", text), text},
            {"zstd best", InputFormat::Zstd, compressWith("zstd -q -19", text), text},
            {"zstd frames with a skippable frame between", InputFormat::Zstd,
             compressWith("zstd -q -3", a) + skippableFrame("not a frame") +
                 compressWith("zstd -q -3", b),
             text},
            {"zstd beginning with a skippable frame", InputFormat::Zstd,
             skippableFrame("") + compressWith("zstd -q", text), text},
            {"zstd window at the bound", InputFormat::Zstd, compressWith("zstd -q --long=27", text),
             text},
            {"xz fast", InputFormat::Xz, compressWith("xz -0", text), text},
            {"xz best", InputFormat::Xz, compressWith("xz -9", text), text},
            {"xz streams with padding between and after", InputFormat::Xz,
             compressWith("xz -1", a) + std::string(4, '\0') + compressWith("xz -6", b) +
                 std::string(8, '\0'),
             text},
            {"bzip2 fast", InputFormat::Bzip2, compressWith("bzip2 -1", text), text},
            {"bzip2 best", InputFormat::Bzip2, compressWith("bzip2 -9", text), text},
            {"bzip2 of two streams", InputFormat::Bzip2,
             compressWith("bzip2 -1", a) + compressWith("bzip2 -9", b), text},
        };
        // Even without content, each command writes a well-formed stream, which must decode to
        // nothing and not be mistaken for raw input.
        const std::pair<const char*, InputFormat> empties[] = {{"gzip", InputFormat::Gzip},
                                                               {"bgzip -c", InputFormat::Gzip},
                                                               {"zstd -q", InputFormat::Zstd},
                                                               {"xz", InputFormat::Xz},
                                                               {"bzip2", InputFormat::Bzip2}};
        for (const auto& [command, format] : empties) {
            all.push_back({std::string("empty stream from ") + command, format,
                           compressWith(command, ""), ""});
        }
        return all;
    }();
    return fixtures;
}

const std::vector<DamagedFixture>& damagedFixtures() {
    static const std::vector<DamagedFixture> fixtures = [] {
        const std::string& text = fixtureText();
        struct Base {
            const char* format;
            InputFormat kind;
            std::string bytes;
            // A cut within the signature would make the input look like raw bytes, which are
            // counted and not refused.
            std::size_t headerCut;    // inside the header, past the signature
            std::size_t trailerSize;  // checksum and whatever closes the stream
        };
        // The BGZF trailer is the 28-byte end-of-file block plus the 8 bytes of checksum and
        // length that close the last data block. Code after the loop picks gzip, BGZF and zstd by
        // index 0, 1 and 2, so the order of the rows matters.
        const Base bases[] = {
            {"gzip", InputFormat::Gzip, compressWith("gzip -6", text), 7, 8},
            {"BGZF", InputFormat::Gzip, compressWith("bgzip -c", text), 14, 28 + 8},
            {"zstd", InputFormat::Zstd, compressWith("zstd -q -3", text), 5, 4},
            {"xz", InputFormat::Xz, compressWith("xz -6", text), 9, 12},
            {"bzip2", InputFormat::Bzip2, compressWith("bzip2 -9", text), 12, 4},
        };
        std::vector<DamagedFixture> all;
        // Gives nine cases for each format but eight for xz, 44 in total.
        for (const Base& base : bases) {
            const std::string name = base.format;
            const std::string& bytes = base.bytes;
            const std::size_t size = bytes.size();
            all.push_back(
                {name + " cut in its header", base.kind, bytes.substr(0, base.headerCut)});
            all.push_back({name + " cut in its data", base.kind, bytes.substr(0, size / 2)});
            all.push_back({name + " cut before its trailer", base.kind,
                           bytes.substr(0, size - base.trailerSize)});
            all.push_back({name + " cut one byte short", base.kind, bytes.substr(0, size - 1)});
            all.push_back(
                {name + " with a byte flipped in its data", base.kind, flipped(bytes, size / 2)});
            // Once a stream has been recognised, what follows it must be another stream; readable
            // FASTA there is refused and not counted.
            all.push_back({name + " followed by text", base.kind, bytes + ">x\nACGT\n"});
            all.push_back({name + " followed by the start of another stream", base.kind,
                           bytes + bytes.substr(0, 6)});
            // Zero bytes are padding that only xz allows, and only in multiples of four.
            all.push_back(
                {name + " followed by three zero bytes", base.kind, bytes + std::string(3, '\0')});
            // Four zero bytes after an xz stream are valid padding, so that input would be
            // accepted.
            if (base.kind != InputFormat::Xz) {
                all.push_back({name + " followed by four zero bytes", base.kind,
                               bytes + std::string(4, '\0')});
            }
        }
        std::string reservedFlag = bases[0].bytes;
        // Byte 3 of a gzip header holds the flags, and 0x20 is one of the bits that the format
        // reserves and requires to be zero.
        reservedFlag[3] = static_cast<char>(reservedFlag[3] | 0x20);
        all.push_back({"gzip with a reserved header flag set", InputFormat::Gzip, reservedFlag});
        all.push_back({"gzip with a wrong header checksum", InputFormat::Gzip,
                       compressWith(gzipWithHeaderChecksum(true), text)});
        // What is left is a run of complete gzip members, so the absent closing block is the sole
        // sign that the file was cut.
        all.push_back({"BGZF without its end-of-file block", InputFormat::Gzip,
                       bases[1].bytes.substr(0, bases[1].bytes.size() - 28)});
        // The window is 2^28 bytes here, twice the 2^27 of the valid fixture made with --long=27.
        all.push_back({"zstd window past the bound", InputFormat::Zstd,
                       compressWith("zstd -q --long=28", text)});
        // Declares 256 bytes and ends with an empty last block, which the library, fed the
        // frame in pieces, takes for the frame's end without checking the size.
        all.push_back({"zstd frame shorter than its declared size", InputFormat::Zstd,
                       std::string("\x28\xB5\x2F\xFD\x40\x00\x00\x00\x01\x00\x00", 11)});
        // A compressed block of size 0, which the format does not allow, then a raw last block
        // of the five bytes declared: the library refuses it whole but, fed the frame in pieces,
        // passes over the empty block.
        all.push_back({"zstd with a compressed block of size 0", InputFormat::Zstd,
                       std::string("\x28\xB5\x2F\xFD\x20\x05\x04\x00\x00\x29\x00\x00"
                                   "ACGT\n",
                                   17)});
        // The magic of a frame of version 0.7 and an empty header: the library reads it when
        // it comes in one piece and refuses it in pieces of a few bytes.
        all.push_back({"zstd followed by a frame of an earlier version", InputFormat::Zstd,
                       bases[2].bytes + std::string("\x27\xB5\x2F\xFD\0\0\0\0\0", 9)});
        // Ten of the frame's 15 bytes remain: the 8-byte header and two of the seven payload bytes
        // it announces.
        all.push_back({"zstd ending in a cut skippable frame", InputFormat::Zstd,
                       bases[2].bytes + skippableFrame("payload").substr(0, 10)});
        // The text is far smaller than this dictionary, so the refusal has to come from the size
        // declared in the stream and not from the amount of data.
        all.push_back({"xz dictionary past the bound", InputFormat::Xz,
                       compressWith("xz --lzma2=dict=256MiB", text)});
        return all;
    }();
    return fixtures;
}
