/*
 * Checks StoreMergeUtil::mergeDeleteState against a table of local and peer states with the delete
 * time and flag expected from each pair. Clock strings in the table become moments on one fixed
 * day, so only their order matters.
 */
#include "test_printers.h"
#include "zorvpilot/persistence/store_merge_util.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

struct Side {
    const char *deleteTime; // "HH:MM" or nullptr
    int deleted;
    // Must not be null: the test dereferences the converted value without a check, unlike the
    // delete time.
    const char *updateTime;
};

struct MergeCase {
    Side local;
    Side remote;
    const char *resultDeleteTime;
    int resultDeleted;
    const char *rule;
};

// Splits "10:30" by position into hour 10 and minute 30, so both parts need two digits. A null
// pointer means no time.
std::optional<Moment> mergeClock(const char *hhmm) {
    if (!hhmm)
        return std::nullopt;
    const QString text = QString::fromLatin1(hhmm);
    return Moment::local(2024, 3, 1, text.left(2).toInt(), text.mid(3).toInt());
}

// Time and flag are expected separately, since they can differ: equal delete times of 11:00 with a
// peer flag of 0 give 11:00 and 0.
const MergeCase kMergeCases[] = {
    {{nullptr, 0, "10:00"}, {nullptr, 0, "11:00"}, nullptr, 0, "rule 1"},
    {{"10:30", 1, "10:30"}, {nullptr, 0, "11:00"}, nullptr, 0, "rule 2: the peer's later edit undoes the delete"},
    {{"10:30", 1, "10:30"}, {nullptr, 0, "10:30"}, "10:30", 1, "rule 5: equal update times keep the delete"},
    {{nullptr, 0, "12:00"}, {"11:00", 1, "11:00"}, nullptr, 0, "rule 3: the local later edit undoes the delete"},
    {{nullptr, 0, "09:00"}, {"11:00", 1, "11:00"}, "11:00", 1, "rule 4"},
    {{"10:00", 1, "10:00"}, {"11:00", 1, "11:00"}, "11:00", 1, "rule 6: the peer deleted later"},
    {{"12:00", 1, "12:00"}, {"11:00", 1, "11:00"}, "12:00", 1, "rule 6: the local side deleted later"},
    {{"11:00", 1, "11:00"}, {"11:00", 0, "11:30"}, "11:00", 0, "rule 6: equal delete times take the peer's flag"},
    {{nullptr, 0, "10:00"}, {nullptr, 1, "11:00"}, nullptr, 0, "rule 1: a flag without a time is not a delete"},
};

} // namespace

TEST(StoreMergeUtil, MergeDeleteStateFollowsTheNineCases) {
    for (const MergeCase &c : kMergeCases) {
        // Names the failing row, as all rows share the same two checks.
        SCOPED_TRACE(c.rule);
        const MergeDeleteResult result =
            StoreMergeUtil::mergeDeleteState(mergeClock(c.local.deleteTime), c.local.deleted, *mergeClock(c.local.updateTime),
                                             mergeClock(c.remote.deleteTime), c.remote.deleted, *mergeClock(c.remote.updateTime));
        EXPECT_EQ(result.deleteTime, mergeClock(c.resultDeleteTime));
        EXPECT_EQ(result.deleted, c.resultDeleted);
    }
}
