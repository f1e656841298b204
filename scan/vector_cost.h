#pragma once

#include <cstddef>

// What the vector kernel costs on sequence of a given mix, in vector operations per vector of
// sequence, and how it should look for rare bytes there: in a second look at each round whose
// hot counts fall short of its length, or in the counting pass itself, which costs a little on
// every vector but spares the second looks when nearly every round holds a rare byte (IUPAC
// codes scattered through rRNA).
// A hot set of many symbols may be cheaper to count by classes (see VectorPlan), which always
// find rare bytes in their pass.
struct VectorCost {
    double perVector;
    bool findRareInPass;
    bool byClasses;
};

// For `hotCount` hot symbols, a share `rareShare` of bytes that are none of them, whether the
// hot symbols can be told by nibble lookups (see VectorPlan) and whether the class count can
// take them (see classCountTakes).
VectorCost vectorCost(std::size_t hotCount, double rareShare, bool nibbleFilter, bool classCount);

// What the table kernel costs in the same units.
inline constexpr double kTableCost = 110.0;
