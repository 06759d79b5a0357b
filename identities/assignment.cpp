/*
 * Solves two matching problems. cheapestAssignment gives each row of a cost matrix a column so
 * that the total cost is least, with -1 for rows left without one. It runs a
 * shortest-augmenting-path method on the shorter side, transposing the matrix when rows outnumber
 * columns. heaviestMatching takes sparse weighted row-column pairs and splits them into groups
 * linked by shared rows or columns. It solves each group as an assignment on negated weights and
 * returns the indices of the pairs kept, all with positive weight.
 */
#include "assignment.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

// Rows no more than columns: Kuhn and Munkres' method with potentials, adding one row
// at a time along a shortest augmenting path.
std::vector<int> assignRowsToColumns(const std::vector<std::vector<double>> &cost, int rows, int columns)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // 1-based below, with row 0 and column 0 standing for "none".
    std::vector<double> rowPotential(rows + 1, 0), columnPotential(columns + 1, 0);
    std::vector<int> rowOfColumn(columns + 1, 0), previousColumn(columns + 1, 0);
    for (int row = 1; row <= rows; ++row) {
        // Column 0 is a dummy holding the row being added, so the search starts from it.
        rowOfColumn[0] = row;
        int column = 0;
        // slack[j] is the least reduced cost from any row reached so far to column j;
        // previousColumn records the column whose row gave it, for walking the path back.
        std::vector<double> slack(columns + 1, infinity);
        std::vector<bool> used(columns + 1, false);
        do {
            used[column] = true;
            const int current = rowOfColumn[column];
            double delta = infinity;
            int next = 0;
            for (int j = 1; j <= columns; ++j) {
                if (used[j])
                    continue;
                const double reduced = cost[current - 1][j - 1] - rowPotential[current] - columnPotential[j];
                if (reduced < slack[j]) {
                    slack[j] = reduced;
                    previousColumn[j] = column;
                }
                if (slack[j] < delta) {
                    delta = slack[j];
                    next = j;
                }
            }
            // Raising the reached rows' potentials and lowering the reached columns' by delta
            // makes the edge to `next` tight, while the reduced costs of matched edges stay as
            // they were.
            for (int j = 0; j <= columns; ++j) {
                if (used[j]) {
                    rowPotential[rowOfColumn[j]] += delta;
                    columnPotential[j] -= delta;
                } else {
                    slack[j] -= delta;
                }
            }
            // The search stops at the first column reached that has no row, where rowOfColumn is
            // still 0.
            column = next;
        } while (rowOfColumn[column] != 0);
        // Walks back along previousColumn, moving each row one column along the path, so the new
        // row gets a column and every row matched before keeps one.
        do {
            const int previous = previousColumn[column];
            rowOfColumn[column] = rowOfColumn[previous];
            column = previous;
        } while (column != 0);
    }
    // Back to 0-based indices; columns that have no row are skipped.
    std::vector<int> columnOfRow(rows, -1);
    for (int j = 1; j <= columns; ++j)
        if (rowOfColumn[j] != 0)
            columnOfRow[rowOfColumn[j] - 1] = j - 1;
    return columnOfRow;
}

} // namespace

std::vector<int> cheapestAssignment(const std::vector<std::vector<double>> &cost)
{
    const int rows = static_cast<int>(cost.size());
    // Every row is taken to be as long as the first.
    const int columns = rows == 0 ? 0 : static_cast<int>(cost[0].size());
    if (rows == 0 || columns == 0)
        return std::vector<int>(rows, -1);
    if (rows <= columns)
        return assignRowsToColumns(cost, rows, columns);

    // More rows than columns: assign the columns to the rows instead.
    std::vector<std::vector<double>> transposed(columns, std::vector<double>(rows));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            transposed[j][i] = cost[i][j];
    // Now each column is a row and there are no more of them than rows, so every column gets a
    // row; rows that no column took stay -1.
    const std::vector<int> rowOfColumn = assignRowsToColumns(transposed, columns, rows);
    std::vector<int> columnOfRow(rows, -1);
    for (int j = 0; j < columns; ++j)
        columnOfRow[rowOfColumn[j]] = j;
    return columnOfRow;
}

std::vector<size_t> heaviestMatching(const std::vector<WeightedPair> &pairs)
{
    std::vector<size_t> matched;
    if (pairs.empty())
        return matched;
    // The sizes come from the largest indices, so indices need not be contiguous.
    int rows = 0, columns = 0;
    for (const WeightedPair &pair : pairs) {
        rows = std::max(rows, pair.row + 1);
        columns = std::max(columns, pair.column + 1);
    }
    // Rows and columns that share a pair, directly or through others, are one group.
    std::vector<int> parent(rows + columns);
    std::iota(parent.begin(), parent.end(), 0);
    // Union-find with path halving: each step points a node at its grandparent.
    auto root = [&parent](int node) {
        while (parent[node] != node)
            node = parent[node] = parent[parent[node]];
        return node;
    };
    // Columns are numbered after the rows, so row 2 and column 2 are different nodes.
    for (const WeightedPair &pair : pairs)
        parent[root(pair.row)] = root(rows + pair.column);
    std::vector<std::vector<size_t>> groups(rows + columns);
    // Pairs are gathered under the root of their row, which their column shares after the unions
    // above.
    for (size_t i = 0; i < pairs.size(); ++i)
        groups[root(pairs[i].row)].push_back(i);

    std::vector<int> rowIndex(rows, -1), columnIndex(columns, -1);
    for (const std::vector<size_t> &group : groups) {
        // A lone pair needs no solving: it is kept only if its weight is positive.
        if (group.size() == 1) {
            if (pairs[group[0]].weight > 0)
                matched.push_back(group[0]);
            continue;
        }
        std::vector<int> groupRows, groupColumns;
        for (size_t i : group) {
            // rowIndex and columnIndex give the group's rows and columns 0-based local indices;
            // they are reset to -1 after each group.
            if (rowIndex[pairs[i].row] < 0) {
                rowIndex[pairs[i].row] = static_cast<int>(groupRows.size());
                groupRows.push_back(pairs[i].row);
            }
            if (columnIndex[pairs[i].column] < 0) {
                columnIndex[pairs[i].column] = static_cast<int>(groupColumns.size());
                groupColumns.push_back(pairs[i].column);
            }
        }
        // Cells with no pair cost 0, the same as leaving the row unmatched. Example: pairs
        // (r0,c0,5), (r0,c1,3), (r1,c0,4) give [[-5,-3],[-4,0]]. The cheapest choice is r0-c1 with
        // r1-c0 at -7, which beats r0-c0 alone at -5.
        std::vector<std::vector<double>> cost(groupRows.size(), std::vector<double>(groupColumns.size(), 0));
        // pairs.size() marks a cell with no pair. When two pairs share a row and a column, the
        // later one fills the cell.
        std::vector<std::vector<size_t>> pairAt(groupRows.size(), std::vector<size_t>(groupColumns.size(), pairs.size()));
        for (size_t i : group) {
            const int r = rowIndex[pairs[i].row], c = columnIndex[pairs[i].column];
            cost[r][c] = -pairs[i].weight;
            pairAt[r][c] = i;
        }
        const std::vector<int> assigned = cheapestAssignment(cost);
        // Assignments to empty cells, or to pairs of weight 0 or less, are dropped. Groups share
        // no rows or columns, so no two matched pairs do either.
        for (size_t r = 0; r < assigned.size(); ++r)
            if (assigned[r] >= 0 && pairAt[r][assigned[r]] < pairs.size() && pairs[pairAt[r][assigned[r]]].weight > 0)
                matched.push_back(pairAt[r][assigned[r]]);
        for (int row : groupRows)
            rowIndex[row] = -1;
        for (int column : groupColumns)
            columnIndex[column] = -1;
    }
    return matched;
}
