#pragma once
// The environment in which a case runs this test executable again on itself alone.
#include <QProcessEnvironment>

namespace zorv::test {

// The system's, without GoogleTest's sharding variables: a run of the executable split into
// shards (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX) would hand them on, and the child, asked for one
// case, would run only its shard's part of it, most often nothing.
QProcessEnvironment rerunEnvironment();

} // namespace zorv::test
