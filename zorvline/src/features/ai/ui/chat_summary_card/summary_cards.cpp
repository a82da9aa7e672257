#include "features/ai/ui/chat_summary_card/summary_cards.h"
#include "moc_summary_cards.cpp"

#include "features/ai/service/entity/chat_message.h"

#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/json.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zorv {

namespace {

// One row; a row with an action reacts to a click anywhere on it.
class SummaryRow : public QWidget {
public:
    // An empty action makes a passive row: it keeps the normal cursor and leaves mouse events to
    // QWidget, which ignores them so that they travel on to the parent.
    SummaryRow(std::function<void()> onTap, QWidget *parent = nullptr) : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("summaryRow"));
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        // Accepting the press makes this row receive the matching release, where the action runs.
        if (_onTap)
            event->accept();
        else
            QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The release must still be inside the row, so pressing and then dragging off cancels the
        // click.
        if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // The action may delete the card and this row with it. Calling a local copy keeps the
            // running closure alive, and the return that follows touches no member.
            const auto action = _onTap;
            action();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> _onTap;
};

struct SummaryAccent {
    QColor accent, container;
};

// The frame: a tinted box with the header, an inset divider and the rows' column.
QVBoxLayout *summaryFrame(QFrame *card, const SummaryAccent &accent, const QString &icon, const QString &header) {
    card->setObjectName(QStringLiteral("summaryCard"));
    // The selector names this one frame, because the divider inside is a QFrame too and would
    // otherwise take on the border and rounded corners.
    card->setStyleSheet(QStringLiteral("QFrame#summaryCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(CardColors::css(CardColors::at(accent.container, 0.15)),
                                 CardColors::css(CardColors::at(accent.accent, 0.2))));
    auto *column = new QVBoxLayout(card);
    // No side margins here: the header, the divider and the rows each bring their own inset of 12.
    column->setContentsMargins(0, 10, 0, 8);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(12, 0, 12, 0);
    head->setSpacing(8);
    head->addWidget(new LucideIcon(icon, 18, accent.accent));
    QLabel *text = card_parts::label(header, {12, 600, accent.accent});
    text->setObjectName(QStringLiteral("summaryHeader"));
    head->addWidget(text, 1);
    column->addLayout(head);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(CardColors::css(CardColors::at(accent.accent, 0.15))));
    auto *inset = new QHBoxLayout;
    inset->setContentsMargins(12, 0, 12, 0);
    inset->addWidget(divider);
    column->addLayout(inset);
    return column;
}

SummaryRow *summaryRow(const QString &icon, const QColor &colour, const QString &title, std::function<void()> onTap,
                       const ColorScheme &s, const QString &badge = QString(), QColor badgeText = {},
                       QColor badgeFill = {}) {
    auto *row = new SummaryRow(std::move(onTap));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 2, 12, 2);
    line->setSpacing(8);
    auto *glyph = new LucideIcon(icon, 18, colour);
    glyph->setObjectName(QStringLiteral("summaryRowIcon"));
    line->addWidget(glyph);
    QLabel *text = card_parts::label(title, {13, 400, schemeColor(s.onSurface), false, false, true});
    text->setObjectName(QStringLiteral("summaryRowTitle"));
    // With the Ignored policy the title's own width no longer counts, so a long title cannot widen
    // the card; it gets whatever the icon and badge leave over.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(text, 1);
    if (!badge.isEmpty()) {
        QLabel *b = card_parts::label(badge, {9, 500, badgeText});
        b->setObjectName(QStringLiteral("summaryRowBadge"));
        b->setStyleSheet(QStringLiteral("QLabel#summaryRowBadge { color: %1; background: %2; border-radius: 4px; padding: 1px 4px; }")
                             .arg(CardColors::css(badgeText), CardColors::css(badgeFill)));
        line->addWidget(b);
    }
    // The children let the mouse through, so a click on the icon, title or badge lands on the row
    // itself. This has to come after the last addWidget, since only widgets already in the row are
    // found.
    for (QWidget *child : row->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

// Called before any layout exists. The fixed zero size means the card takes no room of its own
// even if something shows it later.
void summaryEmpty(QFrame *card) {
    card->setFixedSize(0, 0);
    card->hide();
}

} // namespace

SpecSummaryCard::RowLook SpecSummaryCard::rowLook(const SpecSummaryItem &item, const QWidget *context) {
    const ColorScheme s = schemeOf(context);
    RowLook look;
    // An unknown status falls through to the faint file icon. These assignments replace the whole
    // look, badge included, so the priority has to be handled after them. For example, "completed"
    // with priority "low" ends as a circle-check in the primary colour with the badge 低.
    if (item.status == u"draft")
        look = {QStringLiteral("edit"), schemeColor(s.tertiary), {}};
    else if (item.status == u"in_progress")
        look = {QStringLiteral("refresh-cw"), schemeColor(s.primary), {}};
    else if (item.status == u"completed")
        look = {QStringLiteral("circle-check"), schemeColor(s.primary), {}};
    else
        look = {QStringLiteral("file-text"), schemeColor(s.onSurfaceVariant, 0.5), {}};
    // Other priorities leave the badge empty, and summaryRow then adds no badge label.
    if (item.priority == u"high")
        look.badge = QStringLiteral("高");
    else if (item.priority == u"low")
        look.badge = QStringLiteral("低");
    return look;
}

SpecSummaryCard::SpecSummaryCard(QList<SpecSummaryItem> items, std::function<void(const SpecSummaryItem &)> onItem,
                                 QWidget *parent)
    : QFrame(parent) {
    if (items.isEmpty()) {
        summaryEmpty(this);
        return;
    }
    const ColorScheme s = schemeOf(parent);
    QVBoxLayout *column = summaryFrame(this, {schemeColor(s.primary), schemeColor(s.primaryContainer)},
                                       QStringLiteral("file-text"),
                                       QStringLiteral("创建了 %1 个规格说明").arg(items.size()));
    for (const SpecSummaryItem &item : items) {
        const RowLook look = rowLook(item, parent);
        // Only high priority uses the error colours. The tertiary pair is passed for the rest, but
        // it shows only when there is badge text.
        const bool high = item.priority == u"high";
        std::function<void()> tap;
        // Without a callback the tap stays empty and the row is passive. The closure holds copies
        // of the callback and the item, because the list is gone once the constructor's argument
        // is destroyed, long before a click.
        if (onItem)
            tap = [onItem, item] { onItem(item); };
        column->addWidget(summaryRow(look.icon, look.colour, item.title, tap, s, look.badge,
                                     high ? schemeColor(s.error) : schemeColor(s.tertiary),
                                     high ? schemeColor(s.errorContainer, 0.5) : schemeColor(s.tertiaryContainer, 0.5)));
    }
}

// Shares the spec card's look type but always leaves the badge empty. An unrecognised status is
// shown as an open circle.
SpecSummaryCard::RowLook TodoSummaryCard::rowLook(const TodoSummaryItem &item, const QWidget *context) {
    const ColorScheme s = schemeOf(context);
    if (item.status == u"in_progress")
        return {QStringLiteral("refresh-cw"), schemeColor(s.secondary), {}};
    if (item.status == u"completed")
        return {QStringLiteral("circle-check"), schemeColor(s.primary), {}};
    return {QStringLiteral("circle"), schemeColor(s.onSurfaceVariant, 0.5), {}};
}

TodoSummaryCard::TodoSummaryCard(QList<TodoSummaryItem> items, std::function<void(const TodoSummaryItem &)> onItem,
                                 QWidget *parent)
    : QFrame(parent) {
    if (items.isEmpty()) {
        summaryEmpty(this);
        return;
    }
    const ColorScheme s = schemeOf(parent);
    QVBoxLayout *column = summaryFrame(this, {schemeColor(s.secondary), schemeColor(s.secondaryContainer)},
                                       QStringLiteral("list-checks"),
                                       QStringLiteral("创建了 %1 个待办任务").arg(items.size()));
    for (const TodoSummaryItem &item : items) {
        const SpecSummaryCard::RowLook look = rowLook(item, parent);
        std::function<void()> tap;
        // Copies again, so the row's click does not depend on the item list still existing.
        if (onItem)
            tap = [onItem, item] { onItem(item); };
        column->addWidget(summaryRow(look.icon, look.colour, item.title, tap, s));
    }
}

GroupCreatedCard::GroupCreatedCard(QList<GroupCreatedItem> items, QWidget *parent) : QFrame(parent) {
    if (items.isEmpty()) {
        summaryEmpty(this);
        return;
    }
    const ColorScheme s = schemeOf(parent);
    const QColor accent = schemeColor(s.tertiary);
    QVBoxLayout *column = summaryFrame(this, {accent, schemeColor(s.tertiaryContainer)}, QStringLiteral("folder-input"),
                                       QStringLiteral("创建了 %1 个文档分组").arg(items.size()));
    // The empty action keeps these rows passive.
    for (const GroupCreatedItem &item : items)
        column->addWidget(summaryRow(QStringLiteral("folder"), accent, item.title, {}, s));
}

QFrame *summaryCardFor(ChatMessageType type, const QList<Json> &items, std::function<void(const SpecSummaryItem &)> onSpec,
                       std::function<void(const TodoSummaryItem &)> onTodo) {
    if (type == ChatMessageType::specSummary) {
        QList<SpecSummaryItem> rows;
        for (const Json &m : items)
            rows << SpecSummaryItem::fromMap(m);
        return new SpecSummaryCard(rows, [onSpec = std::move(onSpec)](const SpecSummaryItem &i) {
            // The wrapping lambda is never empty itself, so the check happens here; calling an
            // empty std::function would throw.
            if (onSpec)
                onSpec(i);
        });
    }
    if (type == ChatMessageType::todoSummary) {
        QList<TodoSummaryItem> rows;
        for (const Json &m : items)
            rows << TodoSummaryItem::fromMap(m);
        return new TodoSummaryCard(rows, [onTodo = std::move(onTodo)](const TodoSummaryItem &i) {
            if (onTodo)
                onTodo(i);
        });
    }
    QList<GroupCreatedItem> rows;
    for (const Json &m : items)
        rows << GroupCreatedItem::fromMap(m);
    return new GroupCreatedCard(rows);
}

} // namespace zorv
