#ifndef ASSIGNMENT_H
#define ASSIGNMENT_H

#include <cstddef>
#include <vector>

// The optimal assignment of rows to columns: the one whose costs add up to the least
// (the Hungarian method, O(n²m) for n rows and m columns). `cost` has one vector per
// row, all of the same length. Returns the column of every row, or -1 for the rows
// left over when there are more rows than columns.
std::vector<int> cheapestAssignment(const std::vector<std::vector<double>> &cost);

// A pair that may be matched, and what matching it gains.
struct WeightedPair
{
    int row;
    int column;
    double weight;
};

// The one-to-one matching of rows to columns whose weights add up to the most, among
// `pairs` (any pair not given gains nothing). Each group of rows and columns that the
// pairs connect is solved on its own, so a sparse problem costs little however many
// rows it has. Returns the indices in `pairs` of the pairs matched.
std::vector<std::size_t> heaviestMatching(const std::vector<WeightedPair> &pairs);

#endif // ASSIGNMENT_H
