/*
 * Builds randomized byte strings that scanner tests feed to the scan, and the cut points that
 * split them into blocks. All draws come from the caller's generator, so a fixed seed reproduces a
 * run, and adding or reordering one draw changes every later input.
 */
#include "scan_inputs.h"

#include <algorithm>

std::string stateHeavyInput(std::mt19937_64& random, std::size_t size) {
    static const unsigned char kSpecial[] = {'>', '\r', '\n', 'A', 'C', 'G', 'T', 'a', 'N', '-'};
    std::string input(size, '\0');
    for (auto& byte : input) {
        const auto pick = random() % 16;
        // Picks 0 to 9 index kSpecial, so ten draws in sixteen give a listed byte.
        byte = static_cast<char>(pick < 10 ? kSpecial[pick] : random() % 256);
    }
    return input;
}

std::string fastaLikeInput(std::mt19937_64& random, std::size_t size) {
    std::string alphabet;
    const std::size_t letters = 1 + random() % 30;
    while (alphabet.size() < letters) {
        alphabet += static_cast<char>(random() % 256);
    }
    // Zero turns stray bytes off, and is tested before the modulo below.
    const unsigned strayEvery = random() % 2 == 0 ? 0 : 1 + static_cast<unsigned>(random() % 5000);
    static const char* const kLineEnds[] = {"\n", "\r\n", "\r"};
    const std::string lineEnd = kLineEnds[random() % 3];
    const std::size_t width = 1 + random() % 120;
    const bool shortRecords = random() % 3 == 0;
    std::string input;
    for (std::size_t n = random() % 40; n > 0; --n) {
        input += static_cast<char>(random() % 256);
    }
    // Size is checked only between records, so the result can run well past it.
    while (input.size() < size) {
        input += '>';
        for (std::size_t n = random() % 80; n > 0; --n) {
            const auto byte = static_cast<char>(random() % 256);
            // A line end here would close the header early.
            input += byte == '\n' || byte == '\r' ? '>' : byte;
        }
        input += lineEnd;
        const std::size_t residues = shortRecords        ? random() % 40
                                     : random() % 2 == 0 ? random() % 200
                                                         : random() % 70000;
        for (std::size_t i = 1; i <= residues; ++i) {
            input += strayEvery != 0 && random() % strayEvery == 0
                         ? static_cast<char>(random() % 256)
                         : alphabet[random() % alphabet.size()];
            // With width 60, 120 residues break after 60 and 120, and the closing line end then
            // leaves a blank line.
            if (i % width == 0) {
                input += lineEnd;
            }
        }
        input += lineEnd;
    }
    return input;
}

std::string changingAlphabetInput(std::mt19937_64& random, std::size_t size) {
    static const char* const kAlphabets[] = {
        "ACGT", "acgt", "N", "ACGTacgtN", "-.ACGT", "ACDEFGHIKLMNPQRSTVWY", "ACGU", "nryk"};
    std::string input = ">record\n";
    while (input.size() < size) {
        const std::size_t run = 1 + random() % 20000;
        // Kinds 0 to 7 index kAlphabets; 8 means random bytes.
        const auto kind = random() % 9;
        for (std::size_t i = 0; i < run; ++i) {
            input +=
                kind == 8
                    ? static_cast<char>(random() % 256)
                    : kAlphabets[kind][random() % std::char_traits<char>::length(kAlphabets[kind])];
            // Total length decides the breaks, so lines continue across runs.
            if (input.size() % 61 == 0) {
                input += '\n';
            }
        }
    }
    return input;
}

std::vector<std::size_t> randomCuts(std::mt19937_64& random, std::size_t size) {
    std::vector<std::size_t> cuts;
    const std::size_t cutCount = size == 0 ? 0 : random() % 6;
    for (std::size_t k = 0; k < cutCount; ++k) {
        // Cuts at 0 or size, or repeated ones, give empty blocks.
        cuts.push_back(random() % (size + 1));
    }
    // Callers subtract neighbouring cuts as unsigned values, so order matters.
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}
