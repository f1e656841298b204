/*
 * Gives the tests their files and the report texts they compare against: the reference scan fills
 * a tally, the tool's own report writer puts it in a temporary file, and the text is read back
 * from there.
 */
#include "file_helpers.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "report/tally_report.h"
#include "scan/reference_scan.h"

std::string makeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zendrel-test-XXXXXX").string();
    // mkdtemp fills in the X's within `pattern` itself, so the same string then holds the new
    // directory's name.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // On Linux an ifstream can open a directory, so that case is asked for separately.
    if (!in || std::filesystem::is_directory(path)) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string tallysetText(const zendrel::SymbolTally& tally) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    zendrel::writeTallyReport(file, tally);
    // Turns the stream from writing to reading, which C allows only after a flush or a reposition.
    std::rewind(file);
    std::string bytes;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.append(chunk, got);
    }
    std::fclose(file);
    return bytes;
}

std::string referenceReport(const std::string& input) {
    zendrel::SymbolTally tally;
    zendrel::referenceScan(reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                           zendrel::ScanState::Preamble, tally);
    return tallysetText(tally);
}
