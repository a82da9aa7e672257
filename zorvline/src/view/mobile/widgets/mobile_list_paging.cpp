/*
 * Stateless helpers: one compares a scroll position with the load distance, the others turn
 * loosely typed JSON into days and texts, leaving out what does not fit.
 */
#include "view/mobile/widgets/mobile_list_paging.h"

#include "service/util/zorv_date_utils.h"

#include <QScrollBar>

#include <cstdint>

namespace zorv {

// With a maximum of 1000 this holds from 952 on. A list that fits its view has a maximum of 0 and
// counts as near its end at once.
bool mobileListNearEnd(const QScrollBar &bar) { return bar.value() >= bar.maximum() - kMobileListLoadMoreDistance; }

QMap<QDate, int> mobileHeatMapDays(const Json &rows) {
    QMap<QDate, int> days;
    if (!rows.is_array())
        return days;
    for (const Json &row : rows) {
        if (!row.is_object() || !row.contains("date") || !row.contains("count") || !row["count"].is_number_integer())
            continue;
        ZorvDateUtils::Value value;
        if (row["date"].is_string())
            value = QString::fromStdString(row["date"].get<std::string>());
        else if (row["date"].is_number_integer())
            value = row["date"].get<std::int64_t>();
        const std::optional<Moment> day = ZorvDateUtils::toDate(value);
        if (!day)
            continue;
        const Moment local = day->toLocal();
        // A later row for the same local day replaces the earlier count; counts are not added up.
        days.insert(QDate(local.year(), local.month(), local.day()), row["count"].get<int>());
    }
    return days;
}

std::optional<QString> mobileCountText(const std::optional<Json> &data, const char *key) {
    if (!data || !data->is_object() || !data->contains(key))
        return std::nullopt;
    const Json &v = (*data)[key];
    // Integers go first because `is_number` accepts them too, and the double form keeps six
    // significant digits: 1234567 would read 1.23457e+06.
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number())
        return QString::number(v.get<double>());
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return std::nullopt;
}

} // namespace zorv
