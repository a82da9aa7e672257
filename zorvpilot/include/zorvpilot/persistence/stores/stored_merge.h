#pragma once
// A record merged over the row stored for its key, read and written in one transaction.
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zorv::pilot {

// Given the row as stored (none: there is none), the record to store in its place, or none to
// leave it as it is.
template <class Record>
using MergeChoice = std::function<QCoro::Task<std::optional<Record>>(std::optional<Record> stored)>;

template <class Record>
struct StoredMerge {
    std::optional<Record> before; // the row as it was read
    std::optional<Record> saved;  // what was stored over it, none when nothing was
};

} // namespace zorv::pilot
