#pragma once
// What the phone list tabs (notes, documents) share: the paging state, the end-of-list rule of
// the scroll position, the heat-map rows as local days and the count texts of the drawer.
#include "zorvline_shared/json.h"

#include <QDate>
#include <QMap>
#include <QString>

#include <optional>

class QScrollBar;

namespace zorv {

// The paging state of a phone list.
struct MobileLoadMoreState {
    bool isLoading = false; // a next-page load runs
    bool noMore = false;    // the last load found nothing further
    bool hasError = false;  // the last next-page load failed
    void onLoadStart() { isLoading = true, hasError = false; }
    void onLoadSuccess() { isLoading = false, hasError = false; }
    void onLoadError() { isLoading = false, hasError = true; }
    void onLoadEnd() { isLoading = false, noMore = true; }
};

// Pages of 20 items; the next one loads within 48 pixels of the list's end.
inline constexpr int kMobileListPageSize = 20;
inline constexpr int kMobileListLoadMoreDistance = 48;

// The end-of-list rule: true when the list is at or past its end less 48 pixels (load the next
// page); false otherwise (the caller clears its error flag).
bool mobileListNearEnd(const QScrollBar &bar);

// Heat-map rows {"date", "count"}: rows that are no maps, lack a readable date or an integer
// count are skipped; each date counts on its local day.
QMap<QDate, int> mobileHeatMapDays(const Json &rows);

// A count of a response's data map as text; none when the key is missing or holds no number
// or text.
std::optional<QString> mobileCountText(const std::optional<Json> &data, const char *key);

} // namespace zorv
