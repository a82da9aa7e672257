#pragma once
// Millisecond stamps for ids such as "perm_" + ms: two ids of one form made within the
// same millisecond would collide, so each form takes the next unused value.
#include <QString>

#include <cstdint>

namespace zorv::pilot {

// The current time in ms since the epoch, or one more than the last value given for `form`.
std::int64_t nextUniqueMilliseconds(const QString &form, std::int64_t nowMs);

} // namespace zorv::pilot
