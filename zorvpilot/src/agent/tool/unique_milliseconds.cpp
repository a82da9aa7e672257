/*
 * Hands out millisecond stamps that strictly rise within each form, under one lock for all
 * callers.
 */
#include "unique_milliseconds.h"

#include <QHash>

#include <algorithm>
#include <mutex>

namespace zorv::pilot {

std::int64_t nextUniqueMilliseconds(const QString &form, std::int64_t nowMs) {
    static std::mutex mutex;
    static QHash<QString, std::int64_t> lastByForm;
    std::lock_guard lock(mutex);
    auto it = lastByForm.find(form);
    // With 1000 given last, a clock at 1000 or even 990 yields 1001.
    const std::int64_t value = it == lastByForm.end() ? nowMs : std::max(nowMs, *it + 1);
    lastByForm.insert(form, value);
    return value;
}

} // namespace zorv::pilot
