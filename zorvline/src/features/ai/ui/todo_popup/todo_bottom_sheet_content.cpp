#include "features/ai/ui/todo_popup/todo_bottom_sheet_content.h"
#include "moc_todo_bottom_sheet_content.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/shared/composer_bottom_sheet.h"
#include "features/ai/ui/shared/composer_elided_label.h"
#include "features/ai/ui/shared/item_status_config.h"
#include "features/ai/ui/spec_popup/tool_tray_button.h"
#include "features/ai/ui/todo_popup/todo_trigger_button.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {
namespace {

// The icon's colour is taken from the theme the button is styled with, so it follows a change.
DesktopButton *todoIconControl(const QString &icon, const QString &name, std::function<void()> onPressed,
                               QColor (*colour)(const DesktopTheme &)) {
    // The button is returned without a parent; the caller has to put it into a layout or set a
    // parent, which then owns it.
    auto *b = new DesktopButton({.icon = icon,
                                 .style = [colour](const DesktopTheme &c) {
                                     DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(c);
                                     s.fixedSize = QSizeF(24, 24);
                                     s.iconSize = 15;
                                     s.iconColor = stateColorAll(colour(c));
                                     return s;
                                 },
                                 .onPressed = std::move(onPressed),
                                 .iconSize = 15});
    b->setObjectName(name);
    return b;
}

// The header row of a topic card: a tap anywhere but its controls toggles the card.
class TodoTopicHeader : public QWidget {
public:
    explicit TodoTopicHeader(std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("TodoTopicHeader"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
    }
    void tap() {
        if (_onTap) {
            // A tap rebuilds the sheet, which clears this header out of the body. Calling a copy
            // keeps the callback valid even if the header goes while it runs.
            const std::function<void()> t = _onTap;
            t();
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            tap();
    }

private:
    std::function<void()> _onTap;
};

// The background of a topic card. It is painted and not styled, so each repaint takes the colours
// of the theme current at that moment.
class TodoCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &c = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesktopLayoutTokens::line(c, 0.1), 1));
        p.setBrush(DesktopLayoutTokens::neutralSurfaceColor(c));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

} // namespace

// ---- TodoItemTile ----

TodoItemTile::TodoItemTile(TodoItemData item, std::function<void()> onToggle, std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent), _item(std::move(item)), _onToggle(std::move(onToggle)) {
    setObjectName(QStringLiteral("TodoItemTile"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(36);
    const ColorScheme scheme = schemeOf(this);
    const DesktopTheme &c = currentDesktopTheme();
    // Decides the form of the whole row: a completed item is struck through and ends with a time,
    // another one ends with a status badge and a delete button. _delete therefore stays null for a
    // completed item.
    const bool completed = _item.status == QLatin1String("completed");
    auto *row = new QHBoxLayout(this);
    // The left margin leaves room for the status box, which is no widget: paintEvent() draws it
    // from x 10 to 32, so the title starts 6 px after it.
    row->setContentsMargins(38, 4, 8, 4);
    row->setSpacing(8);
    auto *title = new QLabel(_item.title, this);
    title->setObjectName(QStringLiteral("TodoItemTitle"));
    title->setWordWrap(true);
    title->setMaximumHeight(2 * title->fontMetrics().lineSpacing() + 2);
    QFont tf = title->font();
    tf.setPixelSize(scaledTextPixels(13));
    tf.setStrikeOut(completed);
    title->setFont(tf);
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, completed ? DesktopLayoutTokens::neutralMutedColor(c) : DesktopLayoutTokens::neutralTextColor(c));
    title->setPalette(pal);
    row->addWidget(title, 1);
    if (completed) {
        // Counted from the creation time, once, when the tile is built; the text does not move on
        // until the sheet builds the tile again.
        _trailing = workItemRelativeTime(_item.createTime, QDateTime::currentDateTime());
        auto *time = new QLabel(_trailing, this);
        time->setObjectName(QStringLiteral("TodoItemTime"));
        QFont f = time->font();
        f.setPixelSize(scaledTextPixels(11));
        time->setFont(f);
        QPalette tp = time->palette();
        tp.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralFaintColor(c));
        time->setPalette(tp);
        row->addWidget(time);
    } else {
        // The label is kept only for trailingText(); the badge on screen is built from the status
        // itself.
        _trailing = ItemStatusConfig::fromStatus(_item.status).label;
        row->addWidget(buildStatusBadge(scheme, _item.status, this));
        std::function<void()> del = std::move(onDelete);
        _delete = todoIconControl(QStringLiteral("x"), QStringLiteral("TodoItemDelete"), del, &DesktopLayoutTokens::neutralMutedColor);
        _delete->setParent(this);
        row->addWidget(_delete);
        // Hidden explicitly, so that it does not appear together with the tile. A hidden widget
        // takes no room in the layout, so the title gets narrower while the row is hovered.
        _delete->setVisible(false);
    }
}

QString TodoItemTile::trailingText() const { return _trailing; }

void TodoItemTile::toggle() {
    if (_onToggle) {
        // Copied for the same reason as in the topic header: the callback may lead to this tile
        // being replaced.
        const std::function<void()> t = _onToggle;
        t();
    }
}

void TodoItemTile::enterEvent(QEnterEvent *) {
    _hovered = true;
    // Null for a completed item, which has no delete button.
    if (_delete)
        _delete->setVisible(true);
    update();
}

void TodoItemTile::leaveEvent(QEvent *) {
    _hovered = false;
    if (_delete)
        _delete->setVisible(false);
    update();
}

void TodoItemTile::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        toggle();
}

void TodoItemTile::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::neutralSurfaceHoverColor(c));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 0, -2, 0), 8, 8);
    }
    // The status box.
    const QRectF box(10, (height() - 22) / 2.0, 22, 22);
    const QColor primary = DesktopLayoutTokens::primaryColor(c);
    // A status other than these two, an unknown one included, falls through to the empty outlined
    // box.
    if (_item.status == QLatin1String("completed")) {
        p.setPen(Qt::NoPen);
        p.setBrush(primary);
        p.drawRoundedRect(box, 6, 6);
        LucideIconRenderer::paint(p, box.adjusted(4, 4, -4, -4), {.name = QStringLiteral("check"), .size = 14,
                                                                 .color = DesktopLayoutTokens::onPrimaryColor(c)});
    } else if (_item.status == QLatin1String("in_progress")) {
        p.setPen(Qt::NoPen);
        p.setBrush(colorAtAlpha(primary, 0.18));
        p.drawRoundedRect(box, 6, 6);
        QPen ring(primary, 2);
        ring.setCapStyle(Qt::RoundCap);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
        // starts at twelve o'clock and runs 270 degrees over the left side, leaving the top right
        // quarter open.
        p.drawArc(box.adjusted(5, 5, -5, -5), 90 * 16, 270 * 16);
    } else {
        p.setPen(QPen(DesktopLayoutTokens::neutralFaintColor(c), 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset is half of the 1.5 px pen, so the outline's outer edge matches the 22 px of
        // the filled boxes.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
}

// ---- TodoBottomSheetContent ----

TodoBottomSheetContent::TodoBottomSheetContent(TodoBottomSheetButton *owner, QWidget *parent) : QWidget(parent), _owner(owner) {
    setObjectName(QStringLiteral("TodoBottomSheetContent"));
    // Only the first active topic at the time the sheet is created starts open. If there is none
    // yet, topics that load later come in closed.
    if (owner && !owner->data().activeTopics().isEmpty())
        _expanded.insert(owner->data().activeTopics().first().id);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(10);
    const DesktopTheme &c = currentDesktopTheme();
    auto *header = new QHBoxLayout;
    header->addWidget(new LucideIcon(QStringLiteral("list-checks"), 18, DesktopLayoutTokens::primaryColor(c)));
    auto *title = new QLabel(QStringLiteral("待办任务"));
    QFont tf = title->font();
    tf.setPixelSize(scaledTextPixels(16));
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    header->addWidget(title);
    header->addStretch(1);
    QPointer<TodoBottomSheetContent> self(this);
    header->addWidget(todoIconControl(QStringLiteral("refresh-cw"), QStringLiteral("TodoSheetRefresh"),
                                      [self] {
                                          // Both are checked at the moment of the click, as the
                                          // sheet and its owner can be destroyed independently of
                                          // each other.
                                          if (self && self->_owner)
                                              fireAndForget(self->_owner->loadData());
                                      },
                                      &DesktopLayoutTokens::neutralTextColor));
    column->addLayout(header);
    _tabs = new QWidget;
    // The layout installs itself on _tabs; rebuild() reaches it through _tabs->layout().
    new QHBoxLayout(_tabs);
    _tabs->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_tabs);
    auto *scroll = newComposerScrollArea();
    _body = new QWidget;
    auto *rows = new QVBoxLayout(_body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // The body has its layout by now, which QScrollArea needs: with a layout added after
    // setWidget() the body would not show.
    scroll->setWidget(_body);
    column->addWidget(scroll, 1);
    // With this object as the receiver the connection ends when either side is destroyed, so the
    // slot needs no guard.
    if (owner)
        connect(owner, &TodoBottomSheetButton::dataChanged, this, &TodoBottomSheetContent::rebuild);
    // Has to come after _tabs and _body have their layouts, because rebuild() dereferences both.
    rebuild();
    // The rows copy theme colours into icons, palettes and style sheets as they are built, so a
    // new theme needs new rows.
    rebuildOnThemeChange(this, [this] { rebuild(); });
}

int TodoBottomSheetContent::tabCount(int tab) const {
    // The guarded pointer turns null when the owner is destroyed; the tabs then count nothing.
    if (!_owner)
        return 0;
    const TodoTrayData &d = _owner->data();
    // "当前待办" counts the topics it lists; "全部" every open and completed one.
    return tab == 0 ? int(d.currentTopics.size()) : int(d.activeTopics().size() + d.completedTopics.size());
}

QString TodoBottomSheetContent::tabText(int tab) const {
    return composerSheetTabText({tab == 0 ? QStringLiteral("当前待办") : QStringLiteral("全部"), tabCount(tab)});
}

void TodoBottomSheetContent::selectTab(int tab) {
    // Values out of range end at the nearest tab: -1 selects 0 and 5 selects 1.
    _tab = std::clamp(tab, 0, 1);
    rebuild();
}

void TodoBottomSheetContent::toggleTopic(const QString &topicId) {
    // Open topics are remembered by id and not by card or position. They stay open through a
    // rebuild, also when new data changes their order or moves a topic to the completed section.
    if (_expanded.contains(topicId))
        _expanded.remove(topicId);
    else
        _expanded.insert(topicId);
    rebuild();
}

void TodoBottomSheetContent::setShowCompleted(bool show) {
    _showCompleted = show;
    rebuild();
}

QStringList TodoBottomSheetContent::shownTopicTitles() const {
    QStringList out;
    // The search is recursive, so it also finds the cards inside an unfolded completed section.
    // The title comes from the card's property because the visible label may be elided.
    for (QWidget *w : _body->findChildren<QWidget *>(QStringLiteral("TodoTopicCard")))
        out << w->property("topicTitle").toString();
    return out;
}

QList<TodoItemTile *> TodoBottomSheetContent::itemTiles() const {
    // Tiles exist only in open cards, so the items of a closed topic are missing from the result.
    return _body->findChildren<TodoItemTile *>();
}

bool TodoBottomSheetContent::showsEmptyState() const { return _empty; }

QString TodoBottomSheetContent::olderRecordsText() const { return _older; }

QString TodoBottomSheetContent::progressText(const QString &topicId) const {
    if (!_owner)
        return QString();
    const QList<TodoItemData> items = _owner->data().taskItemsMap.value(topicId);
    // A topic without items, or an id the map does not know, gives an empty text, and
    // buildTopicSection() then adds no progress chip.
    if (items.isEmpty())
        return QString();
    int done = 0;
    // Each comparison adds 1 or 0: three items of which one is completed give "1/3".
    for (const TodoItemData &i : items)
        done += i.status == QLatin1String("completed");
    return QString::number(done) + QLatin1Char('/') + QString::number(items.size());
}

// Builds the card of one topic, active or completed: the header row and, while its id is in
// _expanded, a divider and a tile for each item. It reads _owner without a check for an open card,
// so the caller must have made sure that there is one, as rebuild() does. The card is returned
// without a parent and belongs to the layout it is added to.
QWidget *TodoBottomSheetContent::buildTopicSection(const TodoTopicData &topic) {
    const ColorScheme scheme = schemeOf(this);
    const DesktopTheme &c = currentDesktopTheme();
    QPointer<TodoBottomSheetContent> self(this);
    QPointer<TodoBottomSheetButton> owner = _owner;
    const bool completed = topic.status == QLatin1String("completed");
    const bool open = _expanded.contains(topic.id);
    auto *card = new TodoCard;
    card->setObjectName(QStringLiteral("TodoTopicCard"));
    // shownTopicTitles() reads this back.
    card->setProperty("topicTitle", topic.title);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(0);
    // The callback keeps its own copy of the id, since topic is a reference that may no longer be
    // valid when the header is tapped.
    const QString id = topic.id;
    auto *header = new TodoTopicHeader([self, id] {
        if (self)
            self->toggleTopic(id);
    });
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(8);
    row->addWidget(new LucideIcon(open ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"), 14,
                                  DesktopLayoutTokens::neutralMutedColor(c)));
    row->addWidget(buildStatusIcon(scheme, topic.status, 18, [owner, topic, self] {
        if (!owner || !self)
            return;
        QPointer<TodoBottomSheetButton> o = owner;
        QWidget *at = self.data();
        // The coroutine's lambda captures nothing and takes its values as parameters. Parameters
        // are copied into the coroutine's frame and last until it ends, while captures would go
        // with the lambda object, which is destroyed at the end of this statement.
        fireAndForget([](QPointer<TodoBottomSheetButton> o, QWidget *at, TodoTopicData topic) -> QCoro::Task<> {
            const QString title = QStringLiteral("修改状态");
            // The picker gives no value when nothing was picked, and then nothing is sent. The
            // owner is tested after the wait, because it can be destroyed while the picker is
            // open.
            const std::optional<QString> picked = co_await showStatusPicker(at, topic.status, title);
            // Sent also when it is the topic's status already.
            if (o && picked)
                co_await o->handleToggleTopicStatus(topic, *picked);
        }(o, at, topic));
    }));
    auto *title = new ComposerElidedLabel(topic.title);
    title->setObjectName(QStringLiteral("TodoTopicTitle"));
    QFont tf = title->font();
    tf.setPixelSize(scaledTextPixels(14));
    tf.setWeight(QFont::DemiBold);
    tf.setStrikeOut(completed);
    title->setFont(tf);
    if (completed) {
        QPalette pal = title->palette();
        pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralFaintColor(c));
        title->setPalette(pal);
    }
    row->addWidget(title, 1);
    const QString progress = progressText(topic.id);
    if (!progress.isEmpty()) {
        auto *chip = new QLabel(progress);
        chip->setObjectName(QStringLiteral("TodoTopicProgress"));
        const QList<TodoItemData> items = _owner->data().taskItemsMap.value(topic.id);
        // Compares the two halves of the text: "3/3" counts as all done, "1/3" does not. "0/0"
        // cannot occur, as the text is empty for a topic without items.
        const bool allDone = progress.section(QLatin1Char('/'), 0, 0) == progress.section(QLatin1Char('/'), 1, 1);
        chip->setStyleSheet(scaledTextCss(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 1px 6px; font-size: 11px; }")
                                .arg((allDone ? DesktopLayoutTokens::primarySoft(c, 0.16) : DesktopLayoutTokens::neutralSurfaceSoftColor(c))
                                         .name(QColor::HexArgb),
                                     (allDone ? DesktopLayoutTokens::primaryStrongColor(c) : DesktopLayoutTokens::neutralMutedColor(c)).name())));
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    row->addWidget(todoIconControl(QStringLiteral("external-link"), QStringLiteral("TodoTopicOpen"),
                                   [self, owner, topic] {
                                       // The sheet closes before the page opens.
                                       if (owner)
                                           owner->closeBottomSheet();
                                       // Tested again because closing the sheet runs other code in
                                       // between.
                                       if (owner)
                                           owner->handleViewDetail(topic);
                                   },
                                   &DesktopLayoutTokens::neutralMutedColor));
    // A completed topic gets no delete button of its own; the sheet offers only the clearing of
    // the whole history for it.
    if (!completed)
        row->addWidget(todoIconControl(QStringLiteral("x"), QStringLiteral("TodoTopicDelete"),
                                       [owner, topic] {
                                           if (owner)
                                               fireAndForget(owner->handleDeleteTopic(topic));
                                       },
                                       &DesktopLayoutTokens::neutralMutedColor));
    column->addWidget(header);
    // A closed card creates no tiles at all, so opening it takes the rebuild that toggleTopic()
    // does.
    if (open) {
        auto *divider = new QWidget;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(DesktopLayoutTokens::line(c).name(QColor::HexArgb)));
        column->addWidget(divider);
        // value() returns its own list, which lives as long as the loop. For a topic without items
        // it is empty, and the open card shows just the divider.
        for (const TodoItemData &item : _owner->data().taskItemsMap.value(topic.id)) {
            column->addWidget(new TodoItemTile(
                item,
                [owner, item, self] {
                    // The sheet is needed as the widget the picker is shown from and the owner to
                    // carry out the change, so the tap does nothing if either is gone.
                    if (!owner || !self)
                        return;
                    // As with the topic's picker, the values travel as parameters so that they
                    // last through the wait.
                    fireAndForget([](QPointer<TodoBottomSheetButton> o, QWidget *at, TodoItemData item) -> QCoro::Task<> {
                        const QString title = QStringLiteral("修改状态");
                        const std::optional<QString> picked = co_await showStatusPicker(at, item.status, title);
                        if (o && picked)
                            co_await o->handleToggleTaskStatus(item, *picked);
                    }(owner, self.data(), item));
                },
                [owner, item] {
                    if (owner)
                        fireAndForget(owner->handleDeleteTask(item));
                }));
        }
    }
    return card;
}

// Builds the foldable list of completed topics. The header with the total is there in both states;
// the cards, the line about older records and the clear button are added only when unfolded. It
// needs a live owner, and it sets _older and _clearHistory, which rebuild() has reset beforehand.
QWidget *TodoBottomSheetContent::buildCompletedSection() {
    const DesktopTheme &c = currentDesktopTheme();
    QPointer<TodoBottomSheetContent> self(this);
    const QList<TodoTopicData> completed = _owner->data().completedTopics;
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("TodoCompletedSection"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    auto *header = new TodoTopicHeader([self] {
        // The state is read at the moment of the tap, so the header flips whatever is current
        // then.
        if (self)
            self->setShowCompleted(!self->_showCompleted);
    });
    // The header's constructor gave it the name and height of a topic header; both are replaced
    // here, so a search by name tells the two apart.
    header->setObjectName(QStringLiteral("TodoCompletedHeader"));
    header->setFixedHeight(28);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(2, 0, 0, 0);
    row->addWidget(new LucideIcon(_showCompleted ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"), 14,
                                  DesktopLayoutTokens::neutralMutedColor(c)));
    row->addWidget(new QLabel(QStringLiteral("已完成 (") + QString::number(completed.size()) + QStringLiteral(")")));
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(DesktopLayoutTokens::line(c).name(QColor::HexArgb)));
    row->addWidget(rule, 1);
    column->addWidget(header);
    // While folded, olderRecordsText() stays empty and _clearHistory stays null.
    if (!_showCompleted)
        return section;
    // Takes the topics from the front of the list, in the owner's order, up to the limit.
    for (int i = 0; i < completed.size() && i < shownCompleted; ++i)
        column->addWidget(buildTopicSection(completed[i]));
    if (completed.size() > shownCompleted) {
        // With five topics more than the limit the line reads "还有 5 条更早的记录"; at exactly the limit
        // there is no such line.
        _older = QStringLiteral("还有 ") + QString::number(completed.size() - shownCompleted) + QStringLiteral(" 条更早的记录");
        auto *older = new QLabel(_older);
        older->setObjectName(QStringLiteral("TodoOlderRecords"));
        older->setAlignment(Qt::AlignCenter);
        column->addWidget(older);
    }
    QPointer<TodoBottomSheetButton> owner = _owner;
    auto *clear = new DesktopButton({.label = QStringLiteral("清除全部历史"),
                                     .style = [](const DesktopTheme &t) {
                                         DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
                                         s.foregroundColor = stateColorAll(t.error);
                                         s.backgroundColor = stateColorAll(QColor(Qt::transparent));
                                         return s;
                                     },
                                     .onPressed = [owner] {
                                         if (owner)
                                             fireAndForget(owner->handleClearCompleted());
                                     }});
    clear->setObjectName(QStringLiteral("TodoClearHistory"));
    // Valid until the next rebuild(), which removes the button and resets the pointer.
    _clearHistory = clear;
    auto *clearRow = new QHBoxLayout;
    clearRow->addStretch(1);
    clearRow->addWidget(clear);
    column->addLayout(clearRow);
    return section;
}

// Fills the tab row and the body again from the owner's present data. Widgets from an earlier call
// are cleared away, so a pointer obtained from itemTiles() must not be kept across it.
void TodoBottomSheetContent::rebuild() {
    QPointer<TodoBottomSheetContent> self(this);
    QList<ComposerSheetTab> tabs;
    for (int i = 0; i < 2; ++i)
        tabs.append({i == 0 ? QStringLiteral("当前待办") : QStringLiteral("全部"), tabCount(i)});
    fillComposerSheetTabs(_tabs->layout(), tabs, _tab, QStringLiteral("TodoSheetTab"), [self](int i) {
        if (self)
            self->selectTab(i);
    });
    clearComposerLayout(_body->layout());
    // These three describe the rows just cleared. They are reset before any early return, and set
    // again only by the parts that are built below.
    _clearHistory = nullptr;
    _older.clear();
    _empty = false;
    // Without an owner the body stays blank and showsEmptyState() is false; the empty notice is
    // meant for an owner that has nothing to list.
    if (!_owner)
        return;
    // The cast holds because the constructor gave _body a QVBoxLayout.
    auto *rows = static_cast<QVBoxLayout *>(_body->layout());
    const TodoTrayData &d = _owner->data();
    int cards = 0;
    for (const TodoTopicData &t : d.activeTopics()) {
        // The first tab lists only topics in progress. With one topic in progress and one in
        // another active status it shows one card, and the second tab shows both.
        if (_tab == 0 && t.status != QLatin1String("in_progress"))
            continue;
        rows->addWidget(buildTopicSection(t));
        ++cards;
    }
    // Completed topics appear on the second tab only, under the active ones.
    const bool completedSection = _tab == 1 && !d.completedTopics.isEmpty();
    if (completedSection)
        rows->addWidget(buildCompletedSection());
    // Judged by what was built and not by what the owner holds: with nothing but completed topics
    // the first tab shows the notice, while on the second the completed section, even folded,
    // keeps it away.
    if (cards == 0 && !completedSection) {
        _empty = true;
        const DesktopTheme &c = currentDesktopTheme();
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("TodoSheetEmpty"));
        auto *col = new QVBoxLayout(empty);
        col->setContentsMargins(0, 40, 0, 40);
        col->addWidget(new LucideIcon(QStringLiteral("list-checks"), 36, DesktopLayoutTokens::neutralFaintColor(c)), 0, Qt::AlignHCenter);
        auto *text = new QLabel(QStringLiteral("暂无待办任务"));
        text->setAlignment(Qt::AlignCenter);
        col->addWidget(text);
        rows->addWidget(empty);
    }
    // Takes up the spare height, so a few cards stay at the top and are not spread over the sheet.
    rows->addStretch(1);
}

} // namespace zorv
