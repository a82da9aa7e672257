#pragma once
// What the phone list tabs (notes, documents) share: the paging state, the end-of-list rule of
// the scroll position, the heat-map rows as local days, the count texts of the drawer and the
// list's body with its states and footer.
#include "kit/mobile/mobile_settings_style.h"
#include "zorvline_shared/json.h"

#include <QDate>
#include <QMap>
#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>

#include <optional>

class QScrollBar;
class QVBoxLayout;

namespace zorv {

// ---- state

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


// The body of a phone paged list: the empty state, the error state with its retry button, a
// section label, the column of cards and the footer (a spinner while a page loads, "没有更多了"
// at the end).
class MobilePagedListBody : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        MobileIcon emptyIcon;
        QString emptyTitle;
        QString emptyMessage;
        QString section;
        QString sectionObjectName;
        std::function<void()> onRetry;
        QMargins margins;
        int bottomSpace = 72; // room for the floating buttons
    };
    explicit MobilePagedListBody(Settings settings, QWidget *parent = nullptr);

    QVBoxLayout *cardColumn() const { return _cardColumn; }
    QWidget *retryButton() const { return _retry; }
    // Shows the state of the list ("empty" when it is empty and neither loading nor failed,
    // "error" when empty after a failure, else "list") and the footer ("loading", "没有更多了" or
    // empty); returns the state.
    QString apply(bool empty, bool loading, const MobileLoadMoreState &state);
    const QString &shownState() const { return _state; }
    const QString &footerState() const { return _footerState; }

private:
    QVBoxLayout *_cardColumn = nullptr;
    QWidget *_cards = nullptr;
    QWidget *_section = nullptr;
    QWidget *_empty = nullptr;
    QWidget *_error = nullptr;
    QWidget *_retry = nullptr;
    QWidget *_spinner = nullptr;
    QWidget *_noMore = nullptr;
    QString _state;
    QString _footerState;
};

// Puts the cards in the column in this order, each once, and shows them.
void mobilePlaceCardsInOrder(QVBoxLayout *column, const QList<QWidget *> &order);

} // namespace zorv
