/*
 * Backs a paged list tab: helpers decide when to load more and read response rows and counts, and
 * one widget shows the result. The constructor builds the parts once, in a fixed order; apply()
 * then shows or hides them from the list's flags. The constructor hides nothing, so apply() has to
 * run before the body presents a single state.
 */
#include "kit/mobile/mobile_list_paging.h"
#include "moc_mobile_list_paging.cpp"

#include "core/utils/zorv_date_utils.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdint>
#include <utility>

namespace zorv {

// With a maximum of 1000 this holds from 952 on. A list too short to scroll has a maximum of 0, so
// it holds at once.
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
        // insert() replaces, so of two rows on one local day the later one's count stands.
        days.insert(QDate(local.year(), local.month(), local.day()), row["count"].get<int>());
    }
    return days;
}

std::optional<QString> mobileCountText(const std::optional<Json> &data, const char *key) {
    if (!data || !data->is_object() || !data->contains(key))
        return std::nullopt;
    const Json &v = (*data)[key];
    // Integers come first because is_number() is true for them too: as a double, 1234567 would
    // read 1.23457e+06.
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number())
        return QString::number(v.get<double>());
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return std::nullopt;
}


MobilePagedListBody::MobilePagedListBody(Settings settings, QWidget *parent) : QWidget(parent) {
    auto *body = new QVBoxLayout(this);
    body->setContentsMargins(settings.margins);
    body->setSpacing(0);
    _empty = new MobileEmptyState({.icon = settings.emptyIcon, .title = settings.emptyTitle, .message = settings.emptyMessage});
    body->addWidget(_empty);
    // Moved into a local that the button's lambda copies, because `settings` ends with the
    // constructor.
    std::function<void()> retry = std::move(settings.onRetry);
    auto *button = new DesktopButton({.icon = QStringLiteral("refresh-cw"), .label = QStringLiteral("重试"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                      .onPressed = [retry] {
                                          if (retry)
                                              retry();
                                      }});
    _retry = button;
    _error = new MobileEmptyState({.icon = MobileIcon(QStringLiteral("circle-x")), .title = QStringLiteral("加载失败"),
                                   .message = QString(), .action = button});
    body->addWidget(_error);
    _section = new MobileSectionLabel(settings.section);
    _section->setObjectName(settings.sectionObjectName);
    body->addWidget(_section);
    _cards = new QWidget;
    _cardColumn = new QVBoxLayout(_cards);
    _cardColumn->setContentsMargins(0, 8, 0, 0);
    _cardColumn->setSpacing(0);
    body->addWidget(_cards);
    auto *footer = new QWidget;
    auto *footerBox = new QVBoxLayout(footer);
    footerBox->setContentsMargins(0, 4, 0, 4);
    _spinner = new ComposerProgressRing(28, 20);
    footerBox->addWidget(_spinner, 0, Qt::AlignHCenter);
    auto *noMore = new MobileKitText(QStringLiteral("没有更多了"), MobileTextStyle::bodySmall, false,
                                     MobileKitText::Role::onSurfaceVariant, 1);
    noMore->setAlignment(Qt::AlignHCenter);
    _noMore = noMore;
    footerBox->addWidget(noMore);
    body->addWidget(footer);
    body->addSpacing(settings.bottomSpace);
    body->addStretch(1);
}

// A failure takes over the body only while the list is empty: with cards present, hasError still
// gives "list". An empty list that is loading without a failure counts as "list" too, and loading
// after a failure stays on "error" until the flag is cleared.
QString MobilePagedListBody::apply(bool empty, bool loading, const MobileLoadMoreState &state) {
    if (empty && !loading && !state.hasError)
        _state = QStringLiteral("empty");
    else if (empty && state.hasError)
        _state = QStringLiteral("error");
    else
        _state = QStringLiteral("list");
    const bool list = _state == u"list";
    _empty->setVisible(_state == u"empty");
    _error->setVisible(_state == u"error");
    _cards->setVisible(list);
    _section->setVisible(list);
    _spinner->setVisible(list && state.isLoading);
    _noMore->setVisible(list && !state.isLoading && state.noMore);
    _footerState = !list ? QString()
                   : state.isLoading ? QStringLiteral("loading")
                   : state.noMore    ? QStringLiteral("没有更多了")
                                     : QString();
    return _state;
}

void mobilePlaceCardsInOrder(QVBoxLayout *column, const QList<QWidget *> &order) {
    for (int i = 0; i < order.size(); ++i) {
        // A card already in place is left alone, which spares the layout work. Going from A, B, C
        // to C, A, B moves C to 0; A and B are then at 1 and 2 and stay. A card not yet in the
        // column has index -1 and is inserted.
        if (column->indexOf(order[i]) != i) {
            column->removeWidget(order[i]);
            column->insertWidget(i, order[i]);
        }
        order[i]->show();
    }
}

} // namespace zorv
