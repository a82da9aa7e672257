/*
 * Shows the system log on the phone as a filterable list that grows page by page, with a detail
 * page for one record. The list view sends chips, search text, scrolling and taps to its
 * controller; the controller's state comes back through build(), which updates the filter controls
 * and leaves the rows to rebuildList(). That method compares the record keys with those shown
 * last, so a further page is appended and the scroll position survives. Near the end of the list,
 * maybeLoadMore() asks for the next page. The detail page works on its own copy of the record and
 * needs no controller.
 */
#include "features/settings/mobile/mobile_logs_view.h"
#include "moc_mobile_logs_view.cpp"

#include "kit/mobile/mobile_touch_scroll.h"

#include "core/route/routes.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/dialog/dialog_styles.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/table/scheme_colors.h"
#include "kit/theme/desktop_theme_context.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

// ---- levels ----

QColor mobileLogLevelColor(LogLevel level, const QWidget *context) {
    // Debug and warning have fixed colours, a grey and an orange, while info and error follow the
    // theme of the given widget.
    const MobileKitColors c = MobileKitColors::of(context);
    switch (level) {
    case LogLevel::debug: return QColor(0x9e, 0x9e, 0x9e);
    case LogLevel::info: return c.primary;
    case LogLevel::warning: return QColor(0xff, 0x98, 0x00);
    case LogLevel::error: return c.error;
    }
    // Reached only by a value outside the four levels; the switch has no default case.
    return c.primary;
}

// Warning and error share the triangle, so only the colour from mobileLogLevelColor() tells them
// apart.
QString mobileLogLevelIcon(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return QStringLiteral("bug");
    case LogLevel::info: return QStringLiteral("info");
    default: return QStringLiteral("triangle-alert");
    }
}

QString mobileLogLevelChipLabel(LogLevel level) {
    // Indexed by the numeric value of the level, so the order must be that of LogLevel, and a new
    // level needs a label here.
    static const char *const labels[] = {"DEBUG", "INFO", "WARN", "ERROR"};
    // The label is more than display text: the chips keep it as a property, and
    // MobileLogsView::build() finds the selected chip by comparing it.
    return QString::fromLatin1(labels[int(level)]);
}

// ---- controller ----

MobileLogsController::MobileLogsController(QObject *parent) : LogsController(parent) { pageLimit = phonePageSize; }

// Takes the record by value, because the coroutine may outlast the list entry it was called with:
// a refresh can replace the entries at any time.
QCoro::Task<> MobileLogsController::showLogDetail(SystemLog record) {
    // Without a live page there is no context to find the navigator with, so the tap is dropped.
    if (!isActive || !context)
        co_return;
    // Named before the await (a temporary in an awaited call is a toolchain pitfall).
    std::function<QWidget *(QWidget *)> build = [record](QWidget *) -> QWidget * { return new MobileLogDetailPage(record); };
    co_await Routes::of(context).pushPage(std::move(build));
}

// Asks before the log is cleared. A dialog closed without an answer gives no value and counts as a
// no.
QCoro::Task<bool> MobileLogsController::askClearConfirmation() {
    const std::optional<bool> yes = co_await MobileDialog::showConfirm(
        context, QStringLiteral("确认清空"), QStringLiteral("确定要清空所有日志吗？此操作不可撤销。"), QStringLiteral("确认清空"));
    co_return yes.value_or(false);
}

namespace {

// A selectable chip of a level: its colour on that colour at 20 % when selected.
class LevelChip : public QWidget {
public:
    // The chip does not select itself when tapped. It calls back, the controller changes its
    // filter, and the next build() sets the selection through setSelected().
    LevelChip(LogLevel level, bool selected, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), _level(level), _selected(selected), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("MobileLogLevelChip"));
        // MobileLogsView::build() reads this property back to find out which level the chip stands
        // for.
        setProperty("level", mobileLogLevelChipLabel(level));
        // Must be set before fitWidth(), which measures the label in the widget's font.
        setFont(mobileKitFont(MobileTextStyle::labelLarge, true));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(32);
        fitWidth();
    }
    bool isSelected() const { return _selected; }
    // Called for all chips at each build, so an unchanged state returns early, without a new width
    // or a repaint. A changed one needs both, as the check mark takes extra room.
    void setSelected(bool selected) {
        if (selected == _selected)
            return;
        _selected = selected;
        fitWidth();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = mobileLogLevelColor(_level, this);
        const QColor divider = MobileKitColors::of(this).outlineVariant;
        p.setPen(QPen(_selected ? colour : divider, 1));
        p.setBrush(_selected ? MobileKitColors::at(colour, 20) : QColor(Qt::transparent));
        // Moves the edges in by half a pixel so that the outline, 1 wide and centred on the path,
        // stays inside the widget and is not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        double x = 12;
        if (_selected) {
            paintMobileIcon(p, QRectF(x, (height() - 16) / 2.0, 16, 16), QStringLiteral("check"), colour);
            // 16 for the check mark and 2 for the gap after it, the same 18 that fitWidth() adds.
            x += 18;
        }
        p.setPen(_selected ? colour : MobileKitColors::of(this).onSurface);
        p.drawText(QRectF(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   mobileLogLevelChipLabel(_level));
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Counts as a tap only when the release is still inside, so sliding off the chip cancels
        // it.
        if (rect().contains(e->position().toPoint()) && _onTap) {
            // Called through a copy, because the callback may lead to the deletion of this widget
            // and of the function it holds.
            const std::function<void()> call = _onTap;
            call();
        }
    }

private:
    // The label and, when selected, the check mark before it.
    void fitWidth() {
        // Rounded up, so that a fraction of a pixel does not cut off the last letter. A label 40.2
        // wide gives 41 + 24 = 65, or 83 when selected. paintEvent() then has 65 - 12 - 8 = 45
        // pixels for the text, and the same 45 beside the check mark.
        const double text = QFontMetricsF(font()).horizontalAdvance(mobileLogLevelChipLabel(_level));
        setFixedWidth(int(std::ceil(text)) + 24 + (_selected ? 18 : 0));
    }
    LogLevel _level;
    bool _selected;
    std::function<void()> _onTap;
};

// A small round-cornered button with an icon.
class IconAction : public QWidget {
public:
    // The 40 pixel square is the touch area; the icon drawn in it is only 20 wide, with 10 on all
    // sides. An empty tip means no tooltip.
    IconAction(QString icon, QString tip, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), _icon(std::move(icon)), _onTap(std::move(onTap)) {
        setToolTip(tip);
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintMobileIcon(p, QRectF(10, 10, 20, 20), _icon, MobileKitColors::of(this).onSurface);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The same rule as for the chips: a release outside the button does nothing.
        if (rect().contains(e->position().toPoint()) && _onTap) {
            // A copy again, since the action may remove the page that holds this button.
            const std::function<void()> call = _onTap;
            call();
        }
    }

private:
    QString _icon;
    std::function<void()> _onTap;
};

// A text that calls back when clicked ("清除筛选").
class TextAction : public MobileKitText {
public:
    TextAction(const QString &text, std::function<void()> onTap, QWidget *parent = nullptr)
        : MobileKitText(text, MobileTextStyle::labelLarge, true, Role::primary, 1, parent), _onTap(std::move(onTap)) {
        // Makes sure that the text receives clicks itself, whatever its base class has set for
        // plain labels.
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (rect().contains(e->position().toPoint()) && _onTap) {
            // This text can sit inside the empty state, which goes when the cleared filter
            // rebuilds the list. The copy keeps the running callback alive.
            const std::function<void()> call = _onTap;
            call();
        }
    }

private:
    std::function<void()> _onTap;
};

// One record: the level icon in a box of its colour at 15 %, the message in up to three lines,
// the time and the module, a chevron.
QWidget *logListItem(const SystemLog &record, std::function<void()> onTap) {
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The row has no parent yet, so there is no widget to take the theme from.
    const QColor colour = mobileLogLevelColor(record.level, nullptr);
    MobileIconBox::Settings box;
    box.icon = mobileLogLevelIcon(record.level);
    box.iconColor = colour;
    box.backgroundColor = MobileKitColors::at(colour, 15);
    box.size = 32;
    box.iconSize = 18;
    row->addWidget(new MobileIconBox(box), 0, Qt::AlignTop);
    auto *texts = new QWidget;
    // Ignores the width the texts would like, so a long message wraps into the space between the
    // icon and the chevron and does not push the row wider than the screen.
    texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *message = new MobileKitText(record.message, MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurface, 3);
    message->setObjectName(QStringLiteral("MobileLogMessage"));
    column->addWidget(message);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(8);
    auto *time = new MobileKitText(logsTimeText(record.timestamp, "MM-dd HH:mm:ss"), MobileTextStyle::bodySmall, false,
                                   MobileKitText::Role::onSurfaceVariant, 1);
    time->setObjectName(QStringLiteral("MobileLogTime"));
    meta->addWidget(time);
    // The module is optional, and an empty one is treated like a missing one, so there is no blank
    // pill.
    if (record.module && !record.module->isEmpty()) {
        auto *module = new MobileStatusPill({*record.module, QColor(0x75, 0x75, 0x75), std::nullopt});
        module->setObjectName(QStringLiteral("MobileLogModule"));
        meta->addWidget(module);
    }
    // Keeps the time and the module together at the left.
    meta->addStretch(1);
    column->addLayout(meta);
    row->addWidget(texts, 1);
    row->addWidget(mobileAdaptiveIcon(QStringLiteral("chevron-right"), QColor(0x9e, 0x9e, 0x9e), 18), 0, Qt::AlignVCenter);
    MobileSurfaceCard::Settings card;
    card.child = content;
    card.onTap = std::move(onTap);
    card.padding = QMarginsF(12, 12, 12, 12);
    auto *item = new MobileSurfaceCard(std::move(card));
    item->setObjectName(QStringLiteral("MobileLogListItem"));
    // Lets a row be matched to its record from outside; it is empty for a record without a uuid.
    item->setProperty("uuid", record.uuid);
    return item;
}

// Identifies a record for the comparison in rebuildList(). Without a uuid the id and the message
// stand in: id 12 with "disk full" gives "12disk full", and a missing id counts as 0.
QString recordKey(const SystemLog &r) {
    return r.uuid.isEmpty() ? QString::number(r.id.value_or(0)) + r.message : r.uuid;
}

} // namespace

// ---- list page ----

MobileLogsView::MobileLogsView(MobileLogsController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    // Builds the fixed parts: the two actions, the level chips, the search row, the filter summary
    // and the empty scroll area. The records and the state of the filter come later, through
    // build().
    setObjectName(QStringLiteral("MobileLogsView"));
    // Captured by the callbacks below in place of this. Some of them start coroutines or run from
    // a timer, when the page may already be gone.
    QPointer<MobileLogsView> self(this);
    _export = new IconAction(QStringLiteral("download"), QStringLiteral("导出日志"), [self] {
        if (self && self->logsController())
            fireAndForget(self->logsController()->exportLogs());
    });
    _export->setObjectName(QStringLiteral("MobileLogsExport"));
    _clear = new IconAction(QStringLiteral("trash-2"), QStringLiteral("清空日志"), [self] {
        if (self && self->logsController())
            fireAndForget(self->logsController()->confirmClearAllLogs());
    });
    _clear->setObjectName(QStringLiteral("MobileLogsClear"));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);

    // Level chips in a row that scrolls sideways.
    auto *chipRow = new QWidget;
    auto *chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(16, 0, 16, 0);
    chips->setSpacing(8);
    for (LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error}) {
        auto *chip = new LevelChip(level, false, [self, level] {
            // The filter is read when the chip is tapped, not when it is made, so the toggle
            // always acts on the present level.
            if (!self || !self->logsController())
                return;
            MobileLogsController *c = self->logsController();
            // Choosing the selected chip again deselects it.
            c->filterByLevel(c->filter.level == level ? std::nullopt : std::optional<LogLevel>(level));
        });
        _chips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    auto *chipScroll = new QScrollArea;
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // 8 more than the height of a chip, which leaves room for the thin scroll bar when the chips
    // do not fit the width.
    chipScroll->setFixedHeight(40);
    makeTransparentScrollArea(chipScroll);
    makeThinScrollBars(chipScroll);
    chipScroll->setWidget(chipRow);
    column->addWidget(chipScroll);

    // The search field; every change searches at once.
    auto *searchRow = new QWidget;
    auto *searchBox = new QHBoxLayout(searchRow);
    searchBox->setContentsMargins(16, 0, 16, 0);
    searchBox->setSpacing(4);
    _search = new DesktopTextField(DialogStyles::inputDecoration(currentDesktopTheme(), QStringLiteral("搜索日志内容、模块..."),
                                                                 QString(), QStringLiteral("search")));
    _search->setObjectName(QStringLiteral("MobileLogsSearch"));
    connect(_search, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (self && self->logsController())
            self->logsController()->searchLogs(text);
    });
    searchBox->addWidget(_search, 1);
    _clearSearch = new IconAction(QStringLiteral("x"), QString(), [self] {
        if (!self)
            return;
        self->_search->setText(QString()); // its change runs the empty search
        // A field that was already empty sends no change, so a keyword still set in the controller
        // is cleared here directly. In the usual case the line above has done it, and this is
        // skipped.
        if (self->logsController() && self->logsController()->filter.keyword)
            self->logsController()->searchLogs(QString());
    });
    _clearSearch->setObjectName(QStringLiteral("MobileLogsSearchClear"));
    // Shown by build() as soon as the filter has a keyword.
    _clearSearch->hide();
    searchBox->addWidget(_clearSearch);
    column->addWidget(searchRow);

    // "共 N 条日志" and "清除筛选" while a filter is on.
    _summary = new QWidget;
    _summary->setObjectName(QStringLiteral("MobileLogsFilterSummary"));
    auto *summary = new QHBoxLayout(_summary);
    summary->setContentsMargins(16, 0, 16, 0);
    _count = new MobileKitText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
    _count->setObjectName(QStringLiteral("MobileLogsCount"));
    summary->addWidget(_count, 1);
    summary->addWidget(new TextAction(QStringLiteral("清除筛选"), [self] {
        if (self && self->logsController())
            self->logsController()->clearFilters();
    }));
    _summary->hide();
    column->addWidget(_summary);

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("MobileLogsList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(_scroll);
    makeThinScrollBars(_scroll);
    // Kinetic, and a pull down at the top reloads from the first page (touch and mouse alike).
    auto *touch = new MobileTouchScroll(_scroll);
    touch->setRefreshHandler([self]() -> QCoro::Task<> {
        // The pull may end after the page was closed, or after its controller went, and then there
        // is nothing to reload.
        if (!self || !self->logsController())
            co_return;
        // Held in a named variable before the await, for the same reason as the page builder in
        // showLogDetail(). The coroutine stays open until the reload is done, so the handler ends
        // with it.
        QCoro::Task<> refresh = self->logsController()->refresh();
        co_await refresh;
    });
    // Looks for the next page on any movement, whether by touch, by the bar or by a changed
    // content height. The cheap checks in maybeLoadMore() make that affordable.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [self] {
        if (self)
            self->maybeLoadMore();
    });
    column->addWidget(_scroll, 1);

    MobileSettingsScaffold::Settings page;
    page.title = QStringLiteral("系统日志");
    page.body = body;
    page.actions = {_export, _clear};
    page.onBack = [self] {
        // The check matters when this page is the first one on the stack, where there is nothing
        // to go back to.
        if (self && Routes::of(self.data()).canPop())
            Routes::of(self.data()).pop();
    };
    _page = new MobileSettingsScaffold(page);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_page);
}

// Null when the controller is missing or of another type, which is why the callbacks check the
// result before they use it.
MobileLogsController *MobileLogsView::logsController() const {
    return qobject_cast<MobileLogsController *>(controller());
}

// Opens the list above the page of the given widget. Without a widget there is no navigator to
// ask, and nothing happens.
QCoro::Task<> MobileLogsView::push(QWidget *context) {
    if (!context)
        co_return;
    std::function<QWidget *(QWidget *)> build = [](QWidget *) -> QWidget * {
        auto *controller = new MobileLogsController;
        auto *view = new MobileLogsView(controller);
        // Makes the controller a child of the view, so leaving the page deletes both.
        controller->setParent(view);
        return view;
    };
    co_await Routes::of(context).pushPage(std::move(build));
}

// Writes the filter into the controls first and then brings the rows up to date. It runs after any
// change of the controller, so the steps are written to cost little when their part did not
// change.
void MobileLogsView::build() {
    MobileLogsController *c = logsController();
    if (!c)
        return;
    for (QWidget *w : _chips) {
        // The cast relies on _chips holding LevelChip objects only; the constructor is the place
        // that fills it.
        auto *chip = static_cast<LevelChip *>(w);
        // Compares labels, as the property holds the label and not the level. With no level in the
        // filter no chip is selected.
        chip->setSelected(c->filter.level && mobileLogLevelChipLabel(*c->filter.level) == chip->property("level").toString());
    }
    const bool keyword = c->filter.keyword && !c->filter.keyword->isEmpty();
    _clearSearch->setVisible(keyword);
    // Empties the field after the filters were cleared by a button. While the field has the focus
    // it is left alone, so that a build does not wipe what is being typed.
    if (!keyword && !_search->text().isEmpty() && !_search->hasFocus())
        _search->setText(QString()); // filters cleared elsewhere
    _summary->setVisible(c->filter.hasActiveFilter());
    // Counts the records loaded so far, so the number grows as further pages arrive.
    _count->setText(QStringLiteral("共 ") + QString::number(c->entries.size()) + QStringLiteral(" 条日志"));
    rebuildList();
}

// Chooses between three ways: do nothing when the rows and the state are the same, append when the
// shown rows are still the start of the new list, or else make a new body. Appending keeps the
// scroll position and the existing widgets.
void MobileLogsView::rebuildList() {
    MobileLogsController *c = logsController();
    QList<QString> keys;
    keys.reserve(c->entries.size());
    for (const SystemLog &r : c->entries)
        keys << recordKey(r);
    const bool filter = c->filter.hasActiveFilter();
    // The keys alone are not enough: the last row depends on the loading and more flags, and the
    // empty state on the filter.
    if (_listBody && keys == _shownKeys && c->loading == _shownLoading && c->more == _shownMore && filter == _shownFilter)
        return;
    // With a and b shown, the list a, b, c is appended to, while x, a, b is rebuilt. An unchanged
    // list passes too: no row is added, and only the last row is renewed when loading starts or
    // ends. An empty state must be rebuilt, since its body holds no rows.
    const bool appended = _listBody && !_shownKeys.isEmpty() && keys.size() >= _shownKeys.size() &&
                          keys.mid(0, _shownKeys.size()) == _shownKeys && !_empty;
    _shownLoading = c->loading;
    _shownMore = c->more;
    _shownFilter = filter;
    if (_trailing) {
        // The last row goes first: further rows come where it was.
        _trailing->hide();
        // Taken out of the layout at once, because deleteLater() acts only later and the row would
        // still count when the insert positions below are worked out.
        if (_listBody && _listBody->layout())
            _listBody->layout()->removeWidget(_trailing);
        _trailing->deleteLater();
        _trailing = nullptr;
    }
    QPointer<MobileLogsView> self(this);
    auto makeItem = [self, this](const SystemLog &record) {
        // Holds its own copy of the record, so a tap still opens the right one after the
        // controller's entries were replaced.
        QWidget *item = logListItem(record, [self, record] {
            if (self && self->logsController())
                fireAndForget(self->logsController()->showLogDetail(record));
        });
        return item;
    };
    if (appended) {
        // A further page: its rows go after the ones shown.
        auto *column = static_cast<QVBoxLayout *>(_listBody->layout());
        // Starts behind the rows already shown, which is why _shownKeys is updated only after
        // this.
        for (qsizetype i = _shownKeys.size(); i < keys.size(); ++i) {
            QWidget *item = makeItem(c->entries[i]);
            _items << item;
            // The column ends in two entries that are not rows, the stretch and the spacer, and
            // new rows go before them. With 3 rows the count is 5, so the next row is inserted at
            // index 3, and the one after it at 4.
            column->insertWidget(column->count() - 2, item);
        }
    } else {
        // These point to widgets in the old body, which setWidget() deletes below, so they are
        // dropped here.
        _items.clear();
        _empty = nullptr;
        _trailing = nullptr;
        _listBody = new QWidget;
        _listBody->setObjectName(QStringLiteral("MobileLogsListBody"));
        auto *column = new QVBoxLayout(_listBody);
        column->setContentsMargins(16, 4, 16, 16);
        column->setSpacing(8);
        // While the first page is still loading there are no rows either, but that is not an empty
        // log, so the message waits until loading is over.
        if (keys.isEmpty() && !c->loading) {
            MobileEmptyState::Settings empty;
            // An empty result under a filter offers to clear it; an empty log has nothing to
            // offer.
            if (filter) {
                empty.icon = QStringLiteral("search");
                empty.title = QStringLiteral("没有匹配的日志");
                empty.action = new TextAction(QStringLiteral("清除筛选条件"), [self] {
                    if (self && self->logsController())
                        self->logsController()->clearFilters();
                });
            } else {
                empty.icon = QStringLiteral("archive");
                empty.title = QStringLiteral("暂无日志记录");
            }
            _empty = new MobileEmptyState(empty);
            _empty->setObjectName(QStringLiteral("MobileLogsEmpty"));
            column->addWidget(_empty, 1);
        } else {
            for (const SystemLog &record : c->entries) {
                QWidget *item = makeItem(record);
                _items << item;
                column->addWidget(item);
            }
        }
        // The stretch keeps a few rows at the top. Together with the spacer after it, it makes up
        // the two closing entries that the insert positions count on, so both must be added, and
        // last.
        column->addStretch(1);
        column->addSpacing(0);
        _scroll->setWidget(_listBody); // the old body goes
    }
    // Kept for the next comparison, and set only now because the append loop needed the old list.
    _shownKeys = keys;
    // While more records may follow: a last row, with a progress text while a page loads.
    if (c->more && !_empty) {
        // Also made without text while no page is loading, which reserves its height so that the
        // list does not jump when loading starts.
        _trailing = new MobileKitText(c->loading ? QStringLiteral("加载中...") : QString(), MobileTextStyle::bodySmall, false,
                                      MobileKitText::Role::onSurfaceVariant, 1);
        _trailing->setObjectName(QStringLiteral("MobileLogsTrailing"));
        static_cast<MobileKitText *>(_trailing)->setAlignment(Qt::AlignHCenter);
        _trailing->setMinimumHeight(28);
        auto *column = static_cast<QVBoxLayout *>(_listBody->layout());
        // Before the two closing entries, and so after the last record.
        column->insertWidget(column->count() - 2, _trailing);
    }
    // Waits for the event loop, because the scroll range is right only after the new rows were
    // laid out. This call also covers a list too short to scroll: no scroll event would come, yet
    // the next page has to load.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->maybeLoadMore();
    });
}

// Loads the next page when the end is near. Calls during a load are ignored, so the many scroll
// events of one movement ask only once. Without rows nothing is loaded from here, so the first
// page has to come from elsewhere.
void MobileLogsView::maybeLoadMore() {
    MobileLogsController *c = logsController();
    if (!c || c->loading || !c->more || _items.isEmpty())
        return;
    QScrollBar *bar = _scroll->verticalScrollBar();
    // Starts 200 pixels before the end. With a maximum of 1000, a value of 850 leaves 150 and
    // loads, while 700 leaves 300 and does not. A list that fits the screen has a maximum of 0 and
    // loads at once, page after page, until it fills the screen or no more records follow.
    if (bar->maximum() - bar->value() < 200)
        c->loadMore();
}

// ---- detail page ----

namespace {

// Puts content into a card under an optional heading. With an empty title the heading is left out
// altogether, so no gap remains above the content.
QWidget *detailCard(const QString &title, QWidget *content) {
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!title.isEmpty())
        column->addWidget(new MobileKitText(title, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1));
    column->addWidget(content);
    MobileSurfaceCard::Settings card;
    card.child = inner;
    card.padding = QMarginsF(14, 12, 14, 12);
    return new MobileSurfaceCard(std::move(card));
}

QWidget *detailRow(const QString &label, QWidget *value) {
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    auto *caption = new MobileKitText(label, MobileTextStyle::caption, true, MobileKitText::Role::onSurfaceVariant, 1);
    // The same width for all captions lines up the values of the rows below each other.
    caption->setFixedWidth(44);
    box->addWidget(caption, 0, Qt::AlignVCenter);
    box->addWidget(value, 1, Qt::AlignVCenter);
    return row;
}

// Makes a wrapping text that can be selected and copied, which the painted texts of the list are
// not meant for.
QLabel *selectableText(const QString &text, const QFont &font, const QColor &colour) {
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Log text can contain angle brackets. Without this the label would guess the format and might
    // show such a message as rich text, with parts of it missing.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    // A label paints its text in the WindowText role.
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

} // namespace

// The record is moved into the member first, so the body must read _record and not the parameter.
// The page is filled once here and does not change afterwards.
MobileLogDetailPage::MobileLogDetailPage(SystemLog record, QWidget *parent) : QWidget(parent), _record(std::move(record)) {
    setObjectName(QStringLiteral("MobileLogDetailPage"));
    const MobileKitColors colors = MobileKitColors::of(parent);
    const QColor colour = mobileLogLevelColor(_record.level, parent);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    auto *facts = new QWidget;
    auto *factRows = new QVBoxLayout(facts);
    factRows->setContentsMargins(0, 0, 0, 0);
    factRows->setSpacing(10);
    auto *level = new MobileStatusPill({logLevelText(_record.level), colour, std::nullopt});
    level->setObjectName(QStringLiteral("MobileLogDetailLevel"));
    // The holder and its stretch keep the pill at its own width; placed in the row directly, it
    // would be given the whole value column.
    auto *levelHolder = new QWidget;
    auto *levelBox = new QHBoxLayout(levelHolder);
    levelBox->setContentsMargins(0, 0, 0, 0);
    levelBox->addWidget(level);
    levelBox->addStretch(1);
    factRows->addWidget(detailRow(QStringLiteral("级别"), levelHolder));
    factRows->addWidget(detailRow(QStringLiteral("时间"),
                                  new MobileKitText(logsTimeText(_record.timestamp, "yyyy-MM-dd HH:mm:ss"),
                                                    MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurface, 1)));
    // Left out for a missing or empty module, like the pill in the list.
    if (_record.module && !_record.module->isEmpty()) {
        QWidget *module = detailRow(QStringLiteral("模块"), new MobileKitText(*_record.module, MobileTextStyle::bodyMedium, false,
                                                                          MobileKitText::Role::onSurface, 2));
        module->setObjectName(QStringLiteral("MobileLogDetailModule"));
        factRows->addWidget(module);
    }
    column->addWidget(detailCard(QString(), facts));

    QFont body = mobileKitFont(MobileTextStyle::bodyMedium, false);
    QLabel *message = selectableText(_record.message, body, colors.onSurface);
    message->setObjectName(QStringLiteral("MobileLogDetailMessage"));
    column->addWidget(detailCard(QStringLiteral("消息"), message));
    // Most of the page stays the same without a trace; only this card is missing then.
    if (_record.stackTrace && !_record.stackTrace->isEmpty()) {
        // A fixed pitch keeps the columns and indents of the trace lined up.
        const QFont mono = richtext::fixedPitchFont(12);
        QLabel *trace = selectableText(*_record.stackTrace, mono, MobileKitColors::at(colors.onSurface, 70));
        trace->setObjectName(QStringLiteral("MobileLogDetailStack"));
        QWidget *card = detailCard(QStringLiteral("堆栈跟踪"), trace);
        card->setObjectName(QStringLiteral("MobileLogDetailStackCard"));
        column->addWidget(card);
    }
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    scroll->setWidget(content);

    // The back action is kept by the scaffold, so it checks that the page still exists before it
    // asks for the navigator.
    QPointer<MobileLogDetailPage> self(this);
    MobileSettingsScaffold::Settings page;
    page.title = QStringLiteral("日志详情");
    page.body = scroll;
    // Repeats the level of the record as a coloured icon in the title bar, where it stays in view
    // while the text scrolls.
    page.actions = {mobileAdaptiveIcon(mobileLogLevelIcon(_record.level), colour, 22)};
    page.onBack = [self] {
        if (self && Routes::of(self.data()).canPop())
            Routes::of(self.data()).pop();
    };
    _page = new MobileSettingsScaffold(page);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_page);
}

} // namespace zorv
