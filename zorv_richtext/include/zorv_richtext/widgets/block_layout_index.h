#pragma once
// Where each block of a column starts, how tall the column is and which blocks cover a
// band, when only some blocks are measured: measured blocks count with their extent,
// every other block with one shared estimate, and each block is followed by its own
// trailing spacing. Queries and updates are logarithmic (Fenwick trees over measured
// extents, measured counts and spacings); a new estimate touches no tree.
#include <stdexcept>
#include <string>
#include <vector>

namespace zorv::richtext {

// A bad argument: the argument's name and what is wrong with it.
class BlockLayoutArgumentError : public std::invalid_argument {
public:
    BlockLayoutArgumentError(std::string name, std::string message, std::string value = {});
    const std::string &name() const { return _name; }
    const std::string &message() const { return _message; }

private:
    std::string _name;
    std::string _message;
};

// Half-open range of block indexes.
struct BlockVisibleRange {
    int start = 0;
    int end = 0;
    bool isEmpty() const { return start >= end; }
    friend bool operator==(const BlockVisibleRange &, const BlockVisibleRange &) = default;
};

class BlockLayoutIndex {
public:
    // An empty measured list marks every block measured; an empty spacing list gives 0.
    BlockLayoutIndex(const std::vector<double> &extents = {}, const std::vector<bool> &measured = {},
                     const std::vector<double> &trailingSpacings = {}, double estimatedExtent = 1);

    void reset(const std::vector<double> &extents, const std::vector<bool> &measured,
               const std::vector<double> &trailingSpacings, double estimatedExtent);

    int length() const { return int(_extents.size()); }
    const std::vector<double> &extents() const { return _extents; }
    const std::vector<bool> &measured() const { return _measured; }
    const std::vector<double> &trailingSpacings() const { return _trailingSpacings; }
    double estimatedExtent() const { return _estimatedExtent; }

    // std::out_of_range outside 0 .. length - 1.
    double topFor(int index) const;
    // The top plus the counted extent, without the trailing spacing.
    double bottomFor(int index) const;
    double totalExtent() const;
    // The extent counted for the block: measured, else the estimate.
    double countedExtent(int index) const;

    // Each returns whether anything changed (differences up to 0.0001 change nothing).
    bool updateExtent(int index, double extent);
    bool updateTrailingSpacing(int index, double spacing);
    bool updateEstimatedExtent(double extent);

    // The blocks that intersect the band from start to end.
    BlockVisibleRange visibleRange(double start, double end) const;

private:
    void checkIndex(int index) const;
    double nodeValue(int k) const;
    double prefixSum(int count) const;
    void addAlongPath(std::vector<double> &tree, int index, double delta);
    int countWithPrefixAtMost(double y) const;
    int firstIndexWithTopAfter(double y) const;
    int firstIndexWithBottomAtOrAfter(double y) const;

    std::vector<double> _extents;
    std::vector<bool> _measured;
    std::vector<double> _trailingSpacings;
    std::vector<double> _measuredExtentTree;
    std::vector<double> _measuredCountTree;
    std::vector<double> _spacingTree;
    double _estimatedExtent = 1;
    int _highestPowerOfTwo = 0;
};

} // namespace zorv::richtext
