/*
 * Maps between block indexes and positions in a stacked list whose extents are partly measured and
 * partly estimated. Three Fenwick trees, all indexed by k = index + 1, hold measured extents,
 * counts of measured blocks and trailing spacings. nodeValue merges them with the current
 * estimate, prefixSum adds nodes to get a top, and countWithPrefixAtMost descends the same nodes
 * to turn a position into a count. updateExtent and updateTrailingSpacing must keep the plain
 * vectors and the trees in step.
 */
#include "zorv_richtext/widgets/block_layout_index.h"

#include <algorithm>
#include <cmath>

namespace zorv::richtext {

namespace {

constexpr double kLayoutIndexTolerance = 0.0001;

std::string layoutArgumentText(const std::string &name, const std::string &message, const std::string &value) {
    std::string text = "Invalid argument";
    if (!value.empty())
        text += " (" + name + "): " + message + ": " + value;
    else
        text += " (" + name + "): " + message;
    return text;
}

// isfinite also rejects NaN, which would get past the comparison with zero. Positive extents keep
// the prefix sums rising, and the search in countWithPrefixAtMost depends on that order.
double validLayoutExtent(double extent) {
    if (!std::isfinite(extent) || extent <= 0)
        throw BlockLayoutArgumentError("extent", "must be finite and positive", std::to_string(extent));
    return extent;
}

double validLayoutSpacing(double spacing) {
    if (!std::isfinite(spacing) || spacing < 0)
        throw BlockLayoutArgumentError("trailingSpacing", "must be finite and non-negative", std::to_string(spacing));
    return spacing;
}

// Also the number of blocks that node k sums up: k = 12 (binary 1100) gives 4, so node 12 covers
// blocks 9 to 12, counted from 1.
int lowestBit(int k) { return k & -k; }

int highestPowerOfTwoAtMost(int n) {
    if (n <= 0)
        return 0;
    int step = 1;
    // Comparing with n / 2 keeps step from overflowing; n = 10 stops at 8, since 8 is more than 5.
    while (step <= n / 2)
        step <<= 1;
    return step;
}

} // namespace

BlockLayoutArgumentError::BlockLayoutArgumentError(std::string name, std::string message, std::string value)
    : std::invalid_argument(layoutArgumentText(name, message, value)), _name(std::move(name)),
      _message(std::move(message)) {}

BlockLayoutIndex::BlockLayoutIndex(const std::vector<double> &extents, const std::vector<bool> &measured,
                                   const std::vector<double> &trailingSpacings, double estimatedExtent) {
    reset(extents, measured, trailingSpacings, estimatedExtent);
}

void BlockLayoutIndex::reset(const std::vector<double> &extents, const std::vector<bool> &measured,
                             const std::vector<double> &trailingSpacings, double estimatedExtent) {
    const size_t n = extents.size();
    if (!trailingSpacings.empty() && trailingSpacings.size() != n)
        throw BlockLayoutArgumentError("trailingSpacings.length", "must be empty or match extents.length",
                                       std::to_string(trailingSpacings.size()));
    if (!measured.empty() && measured.size() != n)
        throw BlockLayoutArgumentError("measured.length", "must be empty or match extents.length",
                                       std::to_string(measured.size()));
    // Input is checked and copied into locals first, so a bad argument throws while the index
    // still holds its former content.
    std::vector<double> newExtents;
    newExtents.reserve(n);
    for (double extent : extents)
        newExtents.push_back(validLayoutExtent(extent));
    const double newEstimate = validLayoutExtent(estimatedExtent);
    std::vector<double> newSpacings;
    newSpacings.reserve(n);
    if (trailingSpacings.empty())
        newSpacings.assign(n, 0.0);
    else
        for (double spacing : trailingSpacings)
            newSpacings.push_back(validLayoutSpacing(spacing));

    _extents = std::move(newExtents);
    _measured = measured.empty() ? std::vector<bool>(n, true) : measured;
    _estimatedExtent = newEstimate;
    _trailingSpacings = std::move(newSpacings);
    _highestPowerOfTwo = highestPowerOfTwoAtMost(int(n));

    // Built in linear time: each node passes its sum on to its parent once.
    _measuredExtentTree.assign(n + 1, 0.0);
    _measuredCountTree.assign(n + 1, 0.0);
    _spacingTree.assign(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const size_t k = i + 1;
        if (_measured[i]) {
            _measuredExtentTree[k] += _extents[i];
            _measuredCountTree[k] += 1;
        }
        _spacingTree[k] += _trailingSpacings[i];
        // Nodes come in rising order, so node k is complete before its parent takes it: with n =
        // 8, node 6 adds to node 8.
        const size_t parent = k + size_t(lowestBit(int(k)));
        if (parent <= n) {
            _measuredExtentTree[parent] += _measuredExtentTree[k];
            _measuredCountTree[parent] += _measuredCountTree[k];
            _spacingTree[parent] += _spacingTree[k];
        }
    }
}

void BlockLayoutIndex::checkIndex(int index) const {
    if (index < 0 || index >= length())
        throw std::out_of_range("RangeError (index): Invalid value: Not in inclusive range 0.." +
                                std::to_string(length() - 1) + ": " + std::to_string(index));
}

// Unmeasured blocks are priced here, not in the trees: a node over 4 blocks, 3 of them measured at
// 90 in all, with an estimate of 24 and no spacing gives 90 + (4 - 3) * 24 = 114.
double BlockLayoutIndex::nodeValue(int k) const {
    return _measuredExtentTree[size_t(k)] + (lowestBit(k) - _measuredCountTree[size_t(k)]) * _estimatedExtent +
           _spacingTree[size_t(k)];
}

double BlockLayoutIndex::prefixSum(int count) const {
    double sum = 0;
    for (int k = count; k > 0; k -= lowestBit(k))
        sum += nodeValue(k);
    return sum;
}

void BlockLayoutIndex::addAlongPath(std::vector<double> &tree, int index, double delta) {
    const int n = length();
    // Visits the nodes that cover the block: index 4 in a list of 8 touches nodes 5, 6 and 8.
    for (int k = index + 1; k <= n; k += lowestBit(k))
        tree[size_t(k)] += delta;
}

double BlockLayoutIndex::topFor(int index) const {
    checkIndex(index);
    return prefixSum(index);
}

double BlockLayoutIndex::countedExtent(int index) const {
    checkIndex(index);
    return _measured[size_t(index)] ? _extents[size_t(index)] : _estimatedExtent;
}

double BlockLayoutIndex::bottomFor(int index) const { return topFor(index) + countedExtent(index); }

double BlockLayoutIndex::totalExtent() const { return prefixSum(length()); }

bool BlockLayoutIndex::updateExtent(int index, double extent) {
    checkIndex(index);
    validLayoutExtent(extent);
    const size_t i = size_t(index);
    const bool wasMeasured = _measured[i];
    // A first measurement is recorded even if it equals the estimate. Later ones are compared with
    // the stored value, so small steps add up: from 100, 100.00008 is ignored but 100.00016 is
    // taken.
    if (wasMeasured && std::abs(_extents[i] - extent) <= kLayoutIndexTolerance)
        return false;
    const double old = _extents[i];
    _extents[i] = extent;
    _measured[i] = true;
    if (wasMeasured) {
        addAlongPath(_measuredExtentTree, index, extent - old);
    } else {
        addAlongPath(_measuredExtentTree, index, extent);
        addAlongPath(_measuredCountTree, index, 1);
    }
    return true;
}

bool BlockLayoutIndex::updateTrailingSpacing(int index, double spacing) {
    checkIndex(index);
    validLayoutSpacing(spacing);
    const size_t i = size_t(index);
    if (std::abs(_trailingSpacings[i] - spacing) <= kLayoutIndexTolerance)
        return false;
    const double old = _trailingSpacings[i];
    _trailingSpacings[i] = spacing;
    addAlongPath(_spacingTree, index, spacing - old);
    return true;
}

bool BlockLayoutIndex::updateEstimatedExtent(double extent) {
    validLayoutExtent(extent);
    if (std::abs(extent - _estimatedExtent) <= kLayoutIndexTolerance)
        return false;
    // No tree changes, since nodeValue applies the estimate on reading.
    _estimatedExtent = extent;
    return true;
}

// Finds the largest count whose prefix sum is at most y. With extents 10, 20, 30, no spacing and y
// = 30, step 2 reaches 30 and is kept, step 1 would reach 60 and is dropped, so the result is 2.
int BlockLayoutIndex::countWithPrefixAtMost(double y) const {
    const int n = length();
    int result = 0;
    double accumulated = 0;
    for (int step = _highestPowerOfTwo; step > 0; step >>= 1) {
        const int candidate = result + step;
        if (candidate > n)
            continue;
        const double sum = accumulated + nodeValue(candidate);
        if (sum <= y) {
            result = candidate;
            accumulated = sum;
        }
    }
    return result;
}

int BlockLayoutIndex::firstIndexWithTopAfter(double y) const {
    if (y < 0)
        return 0;
    return std::clamp(countWithPrefixAtMost(y) + 1, 0, length());
}

int BlockLayoutIndex::firstIndexWithBottomAtOrAfter(double y) const {
    if (y <= 0)
        return 0;
    const int n = length();
    const int k = countWithPrefixAtMost(y);
    if (k >= n)
        return n;
    // Block k starts at or before y and the next one after it. If y lies in the trailing spacing
    // of k, the answer is k + 1, which may be length().
    return y <= bottomFor(k) ? k : k + 1;
}

BlockVisibleRange BlockLayoutIndex::visibleRange(double start, double end) const {
    const int n = length();
    if (n == 0)
        return {0, 0};
    const int first = firstIndexWithBottomAtOrAfter(start);
    // Past the end the last block is still returned, so a non-empty list never gives an empty
    // range.
    if (first >= n)
        return {n - 1, n};
    const int last = firstIndexWithTopAfter(end);
    // With extents 10, 20, 30 and a view from 12 to 25, first is 1 and last is 2, giving {1, 2}.
    const int rangeEnd = first < last ? last : first + 1;
    return {first, std::clamp(rangeEnd, 0, n)};
}

} // namespace zorv::richtext
