// The layout index: tops, totals and visible ranges over measured and estimated blocks, its
// argument checks, and a comparison with plain sums after random updates.
#include "zorv_richtext/widgets/block_layout_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace zorv::richtext;

namespace {

// The sample of three blocks: 10 (unmeasured), 20 (measured), 30 (unmeasured).
BlockLayoutIndex layoutIndexSample() { return BlockLayoutIndex({10, 20, 30}, {false, true, false}, {5, 5, 0}, 40); }

// Runs the call and fails if it returns, since FAIL also leaves this helper. Name and message are
// checked with EXPECT, so a mismatch in one still reports the other. An exception of another type
// is not caught here and fails the test on its own.
template <typename F>
void expectLayoutArgumentError(F &&call, const std::string &name, const std::string &message) {
    try {
        call();
        FAIL() << "no error for " << name;
    } catch (const BlockLayoutArgumentError &error) {
        EXPECT_EQ(error.name(), name);
        EXPECT_EQ(error.message(), message);
    }
}

} // namespace

// Unmeasured blocks count with the estimate, not with their own stored extent. With the estimate
// at 40, block 0 gives 40 + 5 = 45, block 1 is measured and gives 45 + 20 + 5 = 70, and block 2
// ends the list at 70 + 40 + 0 = 110.
TEST(BlockLayoutIndex, TopsAndTotalFollowTheEstimate) {
    BlockLayoutIndex index = layoutIndexSample();
    EXPECT_DOUBLE_EQ(index.topFor(0), 0);
    EXPECT_DOUBLE_EQ(index.topFor(1), 45);
    EXPECT_DOUBLE_EQ(index.topFor(2), 70);
    EXPECT_DOUBLE_EQ(index.totalExtent(), 110);
    EXPECT_DOUBLE_EQ(index.bottomFor(1), 65); // without the trailing spacing

    // Raising the estimate to 50 moves both unmeasured blocks and leaves the measured one at 20:
    // 50 + 5 = 55, 55 + 20 + 5 = 80, 80 + 50 = 130.
    EXPECT_TRUE(index.updateEstimatedExtent(50));
    EXPECT_DOUBLE_EQ(index.topFor(0), 0);
    EXPECT_DOUBLE_EQ(index.topFor(1), 55);
    EXPECT_DOUBLE_EQ(index.topFor(2), 80);
    EXPECT_DOUBLE_EQ(index.totalExtent(), 130);
    // A change of 0.00005 is below the tolerance, so the call reports that nothing changed.
    EXPECT_FALSE(index.updateEstimatedExtent(50.00005));
}

TEST(BlockLayoutIndex, ResetDefaultsAndLengthChecks) {
    expectLayoutArgumentError([] { BlockLayoutIndex({1, 2, 3}, {}, {1, 2}, 1); }, "trailingSpacings.length",
                              "must be empty or match extents.length");
    expectLayoutArgumentError([] { BlockLayoutIndex({1, 2, 3}, {true}, {}, 1); }, "measured.length",
                              "must be empty or match extents.length");
    // The spacing check comes first.
    expectLayoutArgumentError([] { BlockLayoutIndex({1, 2, 3}, {true}, {1}, 1); }, "trailingSpacings.length",
                              "must be empty or match extents.length");

    // Empty lists get defaults: every block measured, every spacing 0. The estimate of 99
    // therefore takes no part, and the total is 10 + 20 = 30.
    const BlockLayoutIndex defaults({10, 20}, {}, {}, 99);
    EXPECT_EQ(defaults.measured(), std::vector<bool>({true, true}));
    EXPECT_EQ(defaults.trailingSpacings(), std::vector<double>({0, 0}));
    EXPECT_DOUBLE_EQ(defaults.totalExtent(), 30);
}

TEST(BlockLayoutIndex, RejectsBadExtentsAndSpacings) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Zero is refused for extents and estimates alike, while a spacing of 0 is accepted further
    // down.
    for (double bad : {0.0, -1.0, inf, nan}) {
        expectLayoutArgumentError([bad] { BlockLayoutIndex({bad}, {}, {}, 1); }, "extent",
                                  "must be finite and positive");
        // The estimate is checked even when no block would use it: the single block here is
        // measured by default. Its error carries the name "extent" too.
        expectLayoutArgumentError([bad] { BlockLayoutIndex({1}, {}, {}, bad); }, "extent",
                                  "must be finite and positive");
        BlockLayoutIndex index = layoutIndexSample();
        expectLayoutArgumentError([&] { index.updateExtent(0, bad); }, "extent", "must be finite and positive");
        expectLayoutArgumentError([&] { index.updateEstimatedExtent(bad); }, "extent", "must be finite and positive");
    }
    BlockLayoutIndex index = layoutIndexSample();
    EXPECT_TRUE(index.updateTrailingSpacing(0, 0)); // 0 is fine
    expectLayoutArgumentError([&] { index.updateTrailingSpacing(0, -1); }, "trailingSpacing",
                              "must be finite and non-negative");
    expectLayoutArgumentError([] { BlockLayoutIndex({1}, {}, {-1}, 1); }, "trailingSpacing",
                              "must be finite and non-negative");
    // The message carries the name.
    try {
        // Caught through the standard base type, as a caller that knows nothing of the layout
        // error would do. An error outside std::invalid_argument would escape and fail the test.
        BlockLayoutIndex({1}, {}, {-1}, 1);
    } catch (const std::invalid_argument &error) {
        EXPECT_NE(std::string(error.what()).find("trailingSpacing"), std::string::npos);
    }
}

TEST(BlockLayoutIndex, UpdatesBelowTheToleranceChangeNothing) {
    BlockLayoutIndex index = layoutIndexSample();
    EXPECT_FALSE(index.updateExtent(1, 20.00005));
    // The stored extent stays at exactly 20 as well, so the skipped update leaves no trace in the
    // list.
    EXPECT_DOUBLE_EQ(index.extents()[1], 20);
    EXPECT_DOUBLE_EQ(index.totalExtent(), 110);
    // An unmeasured block takes a measurement even when it equals the estimate.
    EXPECT_TRUE(index.updateExtent(0, 40));
    // The update flips the measured flag, which is why it counts as a change although the total
    // stays at 110.
    EXPECT_TRUE(index.measured()[0]);
    EXPECT_DOUBLE_EQ(index.totalExtent(), 110);
    EXPECT_TRUE(index.updateExtent(0, 12));
    EXPECT_DOUBLE_EQ(index.topFor(1), 17);
    EXPECT_FALSE(index.updateTrailingSpacing(0, 5.00001));
    EXPECT_TRUE(index.updateTrailingSpacing(2, 3));
    // Block 2 is still unmeasured and counts as 40, not 30, so the sum is 85.
    EXPECT_DOUBLE_EQ(index.totalExtent(), 12 + 5 + 20 + 5 + 40 + 3);
}

TEST(BlockLayoutIndex, IndexesOutsideTheListAreRangeErrors) {
    BlockLayoutIndex index = layoutIndexSample();
    EXPECT_THROW(index.topFor(3), std::out_of_range);
    EXPECT_THROW(index.topFor(-1), std::out_of_range);
    EXPECT_THROW(index.bottomFor(3), std::out_of_range);
    // An extent of 1 would be valid, so the index alone causes this error.
    EXPECT_THROW(index.updateExtent(3, 1), std::out_of_range);
    EXPECT_THROW(index.updateTrailingSpacing(-1, 1), std::out_of_range);
}

TEST(BlockLayoutIndex, VisibleRanges) {
    // Blocks of 10 with spacing 2: block i spans [12 i, 12 i + 10].
    const BlockLayoutIndex index(std::vector<double>(6, 10.0), {}, {2, 2, 2, 2, 2, 0}, 1);
    struct Case {
        double start, end;
        BlockVisibleRange expected;
    };
    // Expected ranges are half open: {0, 3} means blocks 0, 1 and 2. For the band 5 to 30, block 2
    // spans 24 to 34 and is still touched, while block 3 starts at 36. A band that touches no
    // block still yields one block, so a list with blocks never gives an empty range here.
    const Case cases[] = {
        {-50, -10, {0, 1}},   // above everything: the first block
        {0, 0, {0, 1}},       // a point on the first block's top
        {40, 40, {3, 4}},     // zero height inside block 3
        {36, 36, {3, 4}},     // on block 3's top edge
        {34.5, 35, {3, 4}},   // in the gap above block 3
        {5, 30, {0, 3}},      // blocks 0 to 2
        {11, 11, {1, 2}},     // in the gap below block 0: the next block
        {500, 900, {5, 6}},   // below the last block: just the last block
        {0, 1000, {0, 6}},    // all of them
    };
    for (const Case &c : cases)
        EXPECT_EQ(index.visibleRange(c.start, c.end), c.expected) << c.start << ".." << c.end;
    // Only a list without blocks gives the empty range.
    EXPECT_EQ(BlockLayoutIndex().visibleRange(0, 100), (BlockVisibleRange{0, 0}));
    EXPECT_TRUE(BlockLayoutIndex().visibleRange(0, 100).isEmpty());
}

// Three plain vectors and an estimate mirror the index. Each step changes the mirror and the index
// in the same way, and now and then every top is summed up afresh from the mirror and compared.
TEST(BlockLayoutIndex, AgreesWithPlainSumsAfterRandomUpdates) {
    std::mt19937 random(29);
    std::uniform_real_distribution<double> extent(1, 300);
    std::uniform_real_distribution<double> spacing(0, 12);
    const int n = 257;
    std::vector<double> extents(n);
    std::vector<bool> measured(n);
    std::vector<double> spacings(n);
    for (int i = 0; i < n; ++i) {
        extents[size_t(i)] = extent(random);
        // About one block in three starts unmeasured, so changes of the estimate have something to
        // move.
        measured[size_t(i)] = random() % 3 != 0;
        spacings[size_t(i)] = spacing(random);
    }
    double estimate = 48;
    BlockLayoutIndex index(extents, measured, spacings, estimate);
    for (int step = 0; step < 400; ++step) {
        const int i = int(random() % n);
        switch (random() % 3) {
        case 0:
            extents[size_t(i)] = extent(random);
            // Giving an extent marks the block as measured in the index, so the mirror has to do
            // the same or the sums would part.
            measured[size_t(i)] = true;
            index.updateExtent(i, extents[size_t(i)]);
            break;
        case 1:
            spacings[size_t(i)] = spacing(random);
            index.updateTrailingSpacing(i, spacings[size_t(i)]);
            break;
        default:
            estimate = extent(random);
            index.updateEstimatedExtent(estimate);
        }
        // Comparisons run after steps 0, 50 and so on up to 350. Errors from the updates in
        // between add up and show in the next comparison.
        if (step % 50 != 0)
            continue;
        double top = 0;
        for (int j = 0; j < n; ++j) {
            ASSERT_NEAR(index.topFor(j), top, 1e-6) << "block " << j << " after step " << step;
            // The same rule as in the index: an unmeasured block counts as the estimate, whatever
            // its stored extent says.
            const double counted = measured[size_t(j)] ? extents[size_t(j)] : estimate;
            // A band inside the block finds it first.
            EXPECT_EQ(index.visibleRange(top + counted / 2, top + counted / 2).start, j);
            top += counted + spacings[size_t(j)];
        }
        ASSERT_NEAR(index.totalExtent(), top, 1e-6);
    }
}
