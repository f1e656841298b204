#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

// Inputs for the scanner's tests, each rich in something a fast scanner could get wrong.

inline const unsigned char* bytesOf(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Bytes that change the state, and some sequence, with every other byte value mixed in.
std::string stateHeavyInput(std::mt19937_64& random, std::size_t size);

// FASTA-like input: a preamble of any bytes, headers holding any bytes but line ends (a '>'
// among them), then sequences over a random alphabet of 1 to 30 byte values with lines ended
// by LF, CR LF or CR, now and then a stray byte of any value, '>' and CR included. Records are
// short or long, so that both headers every few bytes and rounds of nothing but sequence occur.
std::string fastaLikeInput(std::mt19937_64& random, std::size_t size);

// One record whose sequence runs through stretches of different alphabets (bases, soft-masked
// bases, N, gaps, residues, random bytes) of random lengths: what a scan that adapts to its
// alphabet as it goes must follow.
std::string changingAlphabetInput(std::mt19937_64& random, std::size_t size);

// Up to five cut points in [0, size], in order.
std::vector<std::size_t> randomCuts(std::mt19937_64& random, std::size_t size);
