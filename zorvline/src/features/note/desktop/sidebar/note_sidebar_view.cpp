#include "features/note/desktop/sidebar/note_sidebar_view.h"
#include "moc_note_sidebar_view.cpp"

#include "features/note/service/note_sidebar_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/note/desktop/card/note_card.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/detail/note_detail_controller.h"
#include "features/note/desktop/sidebar/note_sidebar_controller.h"
#include "features/note/desktop/sidebar/note_sidebar_tag_filter.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/painting_bands.h"
#include "zorv_ui/scroll_controller.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace zorv {

namespace {

DesktopButtonStyle noteSidebarToolStyle(const DesktopTheme &t, bool selected, bool iconOnly, double minWidth) {
    DesktopButtonStyle s;
    s.kind = DesktopButtonStyle::Kind::text;
    s.radius = 8;
    s.iconSize = 16;
    if (iconOnly) {
        s.fixedSize = QSizeF(30, 30);
    } else {
        s.minimumSize = QSizeF(minWidth, 30);
        s.padding = QMarginsF(10, 0, 10, 0);
    }
    const QColor fg = selected ? DesktopLayoutTokens::primaryStrongColor(t) : DesktopLayoutTokens::neutralMutedColor(t);
    s.foregroundColor = stateColorAll(fg);
    s.iconColor = stateColorAll(fg);
    s.backgroundColor = stateColorAll(selected ? DesktopLayoutTokens::primarySoft(t) : QColor(Qt::transparent));
    const QColor hover = t.hoverColor();
    s.overlayColor = [hover](ControlStates states) -> std::optional<QColor> {
        if (states & (ControlState::hovered | ControlState::pressed))
            return hover;
        return QColor(Qt::transparent);
    };
    s.textStyle.size = 12;
    s.textStyle.weight = 600;
    return s;
}

DesktopButton *noteSidebarToolButton(const QString &icon, const QString &tooltip, const QString &label,
                                     std::function<void()> onPressed) {
    DesktopButton::Settings s;
    s.icon = icon;
    s.label = label;
    s.tooltip = tooltip;
    s.iconSize = 16;
    s.iconGap = 6;
    const bool iconOnly = label.isEmpty();
    s.style = [iconOnly](const DesktopTheme &t) { return noteSidebarToolStyle(t, false, iconOnly, 0); };
    s.onPressed = std::move(onPressed);
    return new DesktopButton(std::move(s));
}

void noteSidebarSetTool(DesktopButton *b, const QString &label, bool selected, double minWidth) {
    // Each change of the list sets the header again: a tool that would look the same is left
    // alone, where its new style asked for the header's layout and the tool's paint each key.
    if (b->text() == label && b->property("toolSelected") == QVariant(selected) && b->property("toolMinWidth") == QVariant(minWidth))
        return;
    b->setProperty("toolMinWidth", minWidth);
    b->setLabel(label);
    b->setProperty("toolSelected", selected);
    b->setStyleBuilder([selected, minWidth](const DesktopTheme &t) {
        return noteSidebarToolStyle(t, selected, false, minWidth);
    });
}

// Below the button, in the popup layer: the menu's top-left corner on the button's bottom-left corner.
DesktopMenuPosition noteSidebarBelow(QWidget *button) {
    return DesktopMenuPosition::at(button, button->mapToGlobal(QPointF(0, button->height())));
}

DesktopText *noteSidebarMutedText(const QString &text, double alpha) {
    return new DesktopText(text, [alpha](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = 12;
        s.color = colorAtAlpha(DesktopLayoutTokens::neutralMutedColor(t), alpha);
        return s;
    });
}

class NoteSidebarCentredBox : public QWidget {
public:
    NoteSidebarCentredBox(QWidget *child, int height) {
        setFixedHeight(height);
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addStretch(1);
        if (child)
            box->addWidget(child, 0, Qt::AlignVCenter);
        box->addStretch(1);
    }
};

// The list's content prefers its layout's own size: a widget's default adds the layout's height
// for the width of every card's lines unwrapped, laying each card out again at that width.
class NoteSidebarListContent : public QWidget {
public:
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QWidget::sizeHint(); }
};

// A small spinning activity indicator.
QWidget *noteSidebarSpinner(int size) {
    auto *bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(size * 3, 4);
    return bar;
}

} // namespace

NoteSidebarView::NoteSidebarView(NoteSidebarController *controller, QWidget *parent)
    : ui::MvcView(controller, parent), _textLayouts(DesktopText::makeLayoutPool()) {
    setObjectName(QStringLiteral("NoteSidebarView"));
    setAttribute(Qt::WA_StyledBackground, false);
    buildHeader();
}

NoteSidebarView::~NoteSidebarView() {
    if (auto *c = sidebarController(); c && c->scrollController() && _scrollAttached) {
        c->scrollController()->removeListener(_scrollListener);
        c->scrollController()->detach();
    }
}

NoteSidebarController *NoteSidebarView::sidebarController() const {
    return static_cast<NoteSidebarController *>(controller());
}

void NoteSidebarView::buildHeader() {
    NoteSidebarController *c = sidebarController();
    QPointer<NoteSidebarView> self(this);
    QPointer<NoteSidebarController> pc(c);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("NoteSidebarHeader"));
    auto *rows = new QVBoxLayout(header);
    rows->setContentsMargins(10, 10, 10, 4);
    rows->setSpacing(6);

    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    DesktopSidebarSearchField::Settings field;
    field.controller = c->searchController();
    field.hint = QStringLiteral("搜索笔记...");
    field.onClear = [pc] {
        if (pc)
            fireAndForget(pc->clearSearch());
    };
    _search = new DesktopSidebarSearchField(field, header);
    _search->setObjectName(QStringLiteral("NoteSidebarSearch"));
    first->addWidget(_search, 1);
    DesktopButton::Settings refresh;
    refresh.icon = QStringLiteral("refresh-cw");
    refresh.tooltip = QStringLiteral("刷新");
    refresh.iconSize = 16;
    refresh.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
    refresh.onPressed = [pc] {
        if (pc)
            fireAndForget(pc->syncAndRefresh());
    };
    _refresh = new DesktopButton(refresh, header);
    _refresh->setObjectName(QStringLiteral("desktop-note-sidebar-refresh-button"));
    first->addWidget(_refresh);
    DesktopButton::Settings create;
    create.icon = QStringLiteral("plus");
    create.tooltip = QStringLiteral("创建笔记");
    create.iconSize = 14;
    create.style = [](const DesktopTheme &t) {
        DesktopButtonStyle s;
        s.kind = DesktopButtonStyle::Kind::filled;
        s.fixedSize = QSizeF(30, 30);
        s.radius = 15;
        s.iconSize = 14;
        s.backgroundColor = stateColorAll(DesktopLayoutTokens::primaryColor(t));
        s.foregroundColor = stateColorAll(DesktopLayoutTokens::onPrimaryColor(t));
        s.iconColor = stateColorAll(DesktopLayoutTokens::onPrimaryColor(t));
        return s;
    };
    create.onPressed = [self] {
        if (self)
            fireAndForget(self->showCreateMenu());
    };
    _create = new DesktopButton(create, header);
    _create->setObjectName(QStringLiteral("desktop-note-sidebar-create-button"));
    first->addWidget(_create);
    rows->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    _day = noteSidebarToolButton(QStringLiteral("calendar-days"), QStringLiteral("按日期筛选"), QStringLiteral("日期"),
                                 [self] {
                                     if (self)
                                         fireAndForget(self->showDateFilterMenu());
                                 });
    _day->setObjectName(QStringLiteral("NoteSidebarDayButton"));
    _tag = noteSidebarToolButton(QStringLiteral("tag"), QStringLiteral("标签筛选"), QStringLiteral("标签"), [self] {
        if (self)
            fireAndForget(self->showTagFilterPopup());
    });
    _tag->setObjectName(QStringLiteral("NoteSidebarTagButton"));
    _clearFilters = noteSidebarToolButton(QStringLiteral("funnel"), QStringLiteral("清空筛选"), QString(), [pc] {
        if (pc)
            fireAndForget(pc->clearFilters());
    });
    _clearFilters->setObjectName(QStringLiteral("NoteSidebarClearFilters"));
    _sort = noteSidebarToolButton(QStringLiteral("arrow-up-down"), QStringLiteral("排序笔记"), QStringLiteral("创建"),
                                  [self] {
                                      if (self)
                                          fireAndForget(self->showSortMenu());
                                  });
    _sort->setObjectName(QStringLiteral("NoteSidebarSortButton"));
    second->addWidget(_day);
    second->addWidget(_tag);
    second->addStretch(1);
    second->addWidget(_clearFilters);
    second->addWidget(_sort);
    rows->addLayout(second);
    column->addWidget(header);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("NoteSidebarList"));
    // No style sheet here: it would fix the palette of the list and its cards at the
    // brightness of the moment, so they would miss a theme change.
    makeTransparentScrollArea(_scroll);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->installEventFilter(this);
    // A thin bar over the list's right margin.
    makeThinScrollBars(_scroll);
    _content = new NoteSidebarListContent;
    _content->setObjectName(QStringLiteral("NoteSidebarListContent"));
    _rows = new QVBoxLayout(_content);
    _rows->setContentsMargins(10, 6, 10, 10);
    _rows->setSpacing(0);
    _rows->addStretch(1);
    _scroll->setWidget(_content);
    _content->setAutoFillBackground(false); // setWidget turns it on: the sidebar's surface shows through
    column->addWidget(_scroll, 1);

    QScrollBar *bar = _scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (_unmade > 0 && value >= _scroll->verticalScrollBar()->maximum() - cardsAhead)
            appendCards();
        if (_syncingScroll)
            return;
        if (auto *c = sidebarController(); c && c->scrollController())
            c->scrollController()->jumpTo(value);
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (_unmade > 0 && _scroll->verticalScrollBar()->value() >= maximum - cardsAhead)
            appendCards();
        syncControllerMetrics();
        syncScrollFromController();
    });
}

void NoteSidebarView::syncControllerMetrics() {
    NoteSidebarController *c = sidebarController();
    if (!c || !c->scrollController())
        return;
    QScrollBar *bar = _scroll->verticalScrollBar();
    c->scrollController()->applyViewportDimension(_scroll->viewport()->height());
    // Hits without a card yet lie below the end: no further page is asked for before they show.
    const int made = std::max(1, int(_order.size()));
    const int unmadeHeight = _unmade > 0 ? _unmade * std::max(100, _madeHeight / made) : 0;
    c->scrollController()->applyContentDimensions(bar->minimum(), bar->maximum() + unmadeHeight);
}

void NoteSidebarView::syncScrollFromController() {
    NoteSidebarController *c = sidebarController();
    if (!c || !c->scrollController())
        return;
    QScrollBar *bar = _scroll->verticalScrollBar();
    const int wanted = int(std::lround(c->scrollController()->offset()));
    if (bar->value() == wanted || wanted > bar->maximum())
        return;
    _syncingScroll = true;
    bar->setValue(wanted);
    _syncingScroll = false;
}

bool NoteSidebarView::eventFilter(QObject *watched, QEvent *event) {
    // A list shorter than the pane can still be dragged: a wheel turn there tells the
    // controller, which loads a further page when there is one.
    if (watched == _scroll->viewport() && event->type() == QEvent::Wheel &&
        _scroll->verticalScrollBar()->maximum() == 0) {
        if (auto *c = sidebarController(); c && c->scrollController())
            c->scrollController()->notifyListeners();
    }
    return ui::MvcView::eventFilter(watched, event);
}

void NoteSidebarView::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    // As tall as the window: in bands, on this thread.
    ui::fillRectInBands(p, QRectF(event->rect() & rect()), DesktopLayoutTokens::neutralSurfaceMixColor(currentDesktopTheme(), 0.82));
}

void NoteSidebarView::syncHeader() {
    NoteSidebarController *c = sidebarController();
    const bool daySet = c->selectedDate().has_value();
    noteSidebarSetTool(_day, c->selectedDateLabel(), daySet, daySet ? 62 : 58);
    const int tags = c->selectedTagCount();
    noteSidebarSetTool(_tag, tags == 0 ? QStringLiteral("标签") : QString::number(tags), tags > 0, 60);
    _clearFilters->setVisible(daySet || tags > 0);
    noteSidebarSetTool(_sort, c->sortLabel(), false, 0);
}

void NoteSidebarView::build() {
    NoteSidebarController *c = sidebarController();
    if (!c)
        return;
    if (!_scrollAttached && c->scrollController()) {
        // The controller's scroll position belongs to this list from now on.
        _scrollAttached = true;
        c->scrollController()->attach();
        QPointer<NoteSidebarView> self(this);
        _scrollListener = c->scrollController()->addListener([self] {
            if (self)
                self->syncScrollFromController();
        });
    }
    syncHeader();

    const QList<ZorvNote> &notes = c->noteList();
    const bool loading = c->isLoading() && notes.isEmpty();
    const bool empty = !loading && notes.isEmpty();
    // The keyword the list was loaded for: while a newer text is searched, the cards shown
    // still mark the one that found them.
    const std::optional<QString> keyword =
        c->isSearchMode() ? c->sidebarService().searchKeyword : std::nullopt;
    const bool searching = keyword && !keyword->isEmpty();

    // Take every row out; cards of notes still listed are kept and put back in order.
    while (_rows->count() > 0)
        delete _rows->takeAt(0);
    // Out of the list at once: a spinner left to its deferred deletion would still paint.
    for (QWidget *gone : {_loadingBox.data(), static_cast<QWidget *>(_empty.data()), _footer.data()}) {
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
    }
    _loadingBox = nullptr;
    _empty = nullptr;
    _footer = nullptr;

    QHash<QString, QPointer<NoteCard>> kept;
    _order.clear();
    _madeHeight = 0;
    if (loading) {
        _loadingBox = new NoteSidebarCentredBox(noteSidebarSpinner(12), 96);
        _loadingBox->setObjectName(QStringLiteral("NoteSidebarLoading"));
        _rows->addWidget(_loadingBox);
        _loadingBox->show();
    } else if (empty) {
        // A space whose notes could not be read is not an empty one.
        const QString said = c->isListReadError()     ? QStringLiteral("无法读取此空间的数据")
                             : c->hasActiveFilters() ? QStringLiteral("没有符合筛选的笔记")
                                                     : QStringLiteral("暂无笔记");
        auto *text = noteSidebarMutedText(said, 0.78);
        text->setAlignment(Qt::AlignCenter);
        text->setFixedHeight(112);
        text->setObjectName(QStringLiteral("NoteSidebarEmpty"));
        _empty = text;
        _rows->addWidget(text);
        text->show();
    } else {
        // Browsing keeps its cards from build to build (a change patches them); search hits
        // change with each key, so only the cards that show (and `cardsAhead` below) are made now.
        const int wanted = _rows->contentsMargins().top() + _scroll->verticalScrollBar()->value() +
                           _scroll->viewport()->height() + cardsAhead;
        for (int i = 0; i < notes.size() && (!searching || i < 2 || _madeHeight < wanted); ++i) {
            NoteCard *card = cardAt(i, kept);
            _rows->addWidget(card);
            // Shown now, not by the layout's queued call: a layout pass before that would see a
            // shorter list and put the bar where the user had not scrolled, and it would be kept.
            card->show();
        }
    }
    _unmade = int(notes.size()) - int(_order.size());
    for (auto it = _cards.begin(); it != _cards.end(); ++it) {
        NoteCard *card = it.value();
        if (!card || kept.contains(it.key()))
            continue;
        if (searching && card->holdsBrowseFace()) {
            card->hide();
            _parked.insert(it.key(), card);
        } else {
            card->deleteLater();
        }
    }
    _cards = kept;
    if (!searching) {
        // The whole list shows: what it did not take again is gone from it.
        for (const QPointer<NoteCard> &card : std::as_const(_parked))
            if (card && !kept.contains(card->property("noteUuid").toString()))
                card->deleteLater();
        _parked.clear();
    }

    // The footer: retry, loading, end, or the hint to scroll on.
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("NoteSidebarFooter"));
    footer->setFixedHeight(48);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    QString footerText;
    if (c->isLoadMoreError()) {
        footerText = QStringLiteral("加载失败，点击重试");
        QPointer<NoteSidebarController> pc(c);
        auto *retry = noteSidebarToolButton(QStringLiteral("refresh-cw"), QString(), footerText, [pc] {
            if (pc)
                fireAndForget(pc->loadMoreNotes());
        });
        retry->setObjectName(QStringLiteral("NoteSidebarRetry"));
        row->addWidget(retry);
    } else if (c->isLoadingMoreNotes()) {
        footerText = QStringLiteral("加载中...");
        row->addWidget(noteSidebarSpinner(8));
        row->addWidget(noteSidebarMutedText(footerText, 1));
    } else if (c->isNoteListEnd()) {
        footerText = QStringLiteral("没有更多了");
        row->addWidget(noteSidebarMutedText(footerText, 1));
    } else if (!notes.isEmpty()) {
        footerText = QStringLiteral("继续向下滚动加载更多");
        row->addWidget(new DesktopText(footerText, [](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 12;
            s.color = DesktopLayoutTokens::neutralFaintColor(t);
            return s;
        }));
    }
    row->addStretch(1);
    footer->setProperty("footerText", footerText);
    _footer = footer;
    _rows->addWidget(footer);
    footer->show();
    _rows->addStretch(1);
    placeRows();
}

void NoteSidebarView::placeRows() {
    // The layout places the rows on its next request: a repaint already asked for (the field's
    // text, the running search) came first and painted the cards kept at their old places and
    // heights with their new texts cut, the settled list a frame later; a card given a new face
    // (a search's, the whole list's) showed at the height of no face. The faces are shown and the
    // rows placed now, and the list given its height.
    if (!isVisible())
        return;
    for (const QPointer<NoteCard> &card : std::as_const(_order))
        if (card)
            card->placeFace();
    _rows->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(_scroll, &request);
    _rows->activate();
}

// The card of the listed note at `index` (the next one without a card), kept or made, with
// the list's inputs; its height counts into what the made cards cover.
NoteCard *NoteSidebarView::cardAt(int index, QHash<QString, QPointer<NoteCard>> &kept) {
    NoteSidebarController *c = sidebarController();
    const ZorvNote &note = c->noteList().at(index);
    const std::optional<QString> keyword =
        c->isSearchMode() ? c->sidebarService().searchKeyword : std::nullopt;
    NoteCardController *cardController = c->getOrCreateNoteCardController(note);
    const QString uuid = note.uuid;
    QPointer<NoteSidebarController> pc(c);
    std::function<void()> onTap = [pc, uuid] {
        if (pc)
            pc->navigateToNoteDetail(uuid);
    };
    const QMargins margins = _rows->contentsMargins();
    const int width = std::max(1, _scroll->viewport()->width() - margins.left() - margins.right());
    QPointer<NoteCard> card = _cards.value(uuid);
    if (!card) {
        card = _parked.take(uuid);
        if (card)
            card->show();
    }
    if (card && card->cardController() != cardController) {
        card->deleteLater();
        card = nullptr;
    }
    if (card) {
        card->setInputs(keyword, c->isCurrentNote(uuid), onTap);
    } else {
        card = new NoteCard(cardController, keyword, onTap, c->isCurrentNote(uuid), _content);
        card->setProperty("noteUuid", uuid);
        card->setTextLayouts(_textLayouts);
        // At the list's width from the start, so that its face is laid out at the width it shows
        // at, also when it shows before the list places it.
        card->resize(width, card->height());
        card->mount();
    }
    kept.insert(uuid, card);
    _order.append(card);
    const int height = card->hasHeightForWidth() ? card->heightForWidth(width) : -1;
    _madeHeight += height >= 0 ? height : card->sizeHint().height();
    return card;
}

// Scrolled toward the end of the made cards, or laid out with it in reach: the next hits get theirs.
void NoteSidebarView::appendCards() {
    NoteSidebarController *c = sidebarController();
    if (!c || _unmade <= 0 || !_footer || _order.size() + _unmade != c->noteList().size())
        return;
    const int wanted = _rows->contentsMargins().top() + _scroll->verticalScrollBar()->value() +
                       _scroll->viewport()->height() + cardsAhead;
    int at = _rows->indexOf(_footer);
    if (at < 0)
        return;
    QHash<QString, QPointer<NoteCard>> kept = _cards;
    for (int made = 0; _unmade > 0 && (made < 2 || _madeHeight < wanted); ++made, --_unmade) {
        NoteCard *card = cardAt(int(_order.size()), kept);
        _rows->insertWidget(at++, card);
        card->show();
    }
    _cards = kept;
    placeRows();
    syncControllerMetrics();
}

QList<NoteCard *> NoteSidebarView::cards() const {
    QList<NoteCard *> out;
    for (const auto &c : _order)
        if (c)
            out.append(c);
    return out;
}

bool NoteSidebarView::showsLoading() const { return _loadingBox != nullptr; }

QString NoteSidebarView::emptyText() const { return _empty ? _empty->text() : QString(); }

QString NoteSidebarView::footerText() const { return _footer ? _footer->property("footerText").toString() : QString(); }

QCoro::Task<> NoteSidebarView::showCreateMenu() {
    QPointer<NoteSidebarView> self(this);
    QPointer<NoteSidebarController> c(sidebarController());
    const QList<DesktopPopupMenuEntry> entries{
        desktopPopupMenuItem(QStringLiteral("file-text"), QStringLiteral("创建笔记"), int(DesktopNoteCreateType::richText)),
        desktopPopupMenuItem(QStringLiteral("git-branch"), QStringLiteral("创建思维导图"),
                             int(DesktopNoteCreateType::mindMap)),
        desktopPopupMenuItem(QStringLiteral("layout-grid"), QStringLiteral("创建绘图白板"),
                             int(DesktopNoteCreateType::drawBoard)),
    };
    const DesktopMenuPosition where = noteSidebarBelow(_create);
    const QVariant chosen = co_await showDesktopMenu(_create, entries, where);
    if (!self || !c || !chosen.isValid())
        co_return;
    co_await c->createAndOpenDesktopNote(DesktopNoteCreateType(chosen.toInt()));
}

QCoro::Task<> NoteSidebarView::showSortMenu() {
    QPointer<NoteSidebarController> c(sidebarController());
    const NoteSidebarSortMode current = c->sortMode();
    auto entry = [current](NoteSidebarSortMode mode, const QString &label) {
        return desktopPopupMenuItem(mode == current ? QStringLiteral("check") : QString(), label, int(mode));
    };
    const QList<DesktopPopupMenuEntry> entries{
        entry(NoteSidebarSortMode::updatedDesc, QStringLiteral("最近更新")),
        entry(NoteSidebarSortMode::createdDesc, QStringLiteral("最近创建")),
        entry(NoteSidebarSortMode::titleAsc, QStringLiteral("标题 A-Z")),
    };
    DesktopMenuConstraints constraints;
    constraints.minWidth = 150;
    const DesktopMenuPosition where = noteSidebarBelow(_sort);
    const QVariant chosen = co_await showDesktopMenu(_sort, entries, where, constraints);
    if (!c || !chosen.isValid())
        co_return;
    co_await c->setSortMode(NoteSidebarSortMode(chosen.toInt()));
}

QCoro::Task<> NoteSidebarView::showDateFilterMenu() {
    QPointer<NoteSidebarView> self(this);
    QPointer<NoteSidebarController> c(sidebarController());
    QPointer<DesktopButton> day(_day);
    QList<DesktopPopupMenuEntry> entries{
        desktopPopupMenuItem(QStringLiteral("calendar-check"), QStringLiteral("今天"), QStringLiteral("today")),
        desktopPopupMenuItem(QStringLiteral("calendar-minus"), QStringLiteral("昨天"), QStringLiteral("yesterday")),
        desktopPopupMenuItem(QStringLiteral("calendar-search"), QStringLiteral("选择日期..."), QStringLiteral("pick")),
    };
    if (c->selectedDate())
        entries << desktopPopupMenuItem(QStringLiteral("x"), QStringLiteral("清除日期"), QStringLiteral("clear"));
    DesktopMenuConstraints constraints;
    constraints.minWidth = 150;
    const DesktopMenuPosition where = noteSidebarBelow(_day);
    const QVariant chosen = co_await showDesktopMenu(_day, entries, where, constraints);
    if (!c || !chosen.isValid())
        co_return;
    const QString value = chosen.toString();
    if (value == QStringLiteral("today")) {
        co_await c->setDateFilter(Moment::now());
    } else if (value == QStringLiteral("yesterday")) {
        // The calendar day before today, whatever the clock did in between.
        co_await c->setDateFilter(NoteSidebarServiceImpl::previousLocalDay(Moment::now()));
    } else if (value == QStringLiteral("pick")) {
        if (day && day->isVisible())
            co_await c->pickDateFilter(day);
    } else if (value == QStringLiteral("clear")) {
        co_await c->setDateFilter(std::nullopt);
    }
}

QCoro::Task<> NoteSidebarView::showTagFilterPopup() {
    QPointer<NoteSidebarController> c(sidebarController());
    const std::optional<QStringList> result = co_await showNoteSidebarTagFilter(_tag, c->tagList(), c->selectedTags());
    if (!c || !result)
        co_return;
    co_await c->setTagFilters(*result);
}

void installNoteSidebarInNotePages() {
    NoteLeftPanelState::SidebarSlot &slot = NoteLeftPanelState::sidebarSlot();
    slot.makeController = [](QObject *owner) -> ui::MvcController * { return new NoteSidebarController(owner); };
    slot.makeView = [](ui::MvcController *controller, QWidget *parent) -> QWidget * {
        auto *sidebar = qobject_cast<NoteSidebarController *>(controller);
        return sidebar ? new NoteSidebarView(sidebar, parent) : nullptr;
    };
    slot.onInit = [](ui::MvcController *controller, QWidget *context) {
        if (auto *sidebar = qobject_cast<NoteSidebarController *>(controller))
            sidebar->onInit(context, nullptr);
    };
    slot.updateCurrentNoteId = [](ui::MvcController *controller, const QString &noteId) {
        if (auto *sidebar = qobject_cast<NoteSidebarController *>(controller))
            sidebar->updateCurrentNoteId(noteId.isEmpty() ? std::nullopt : std::optional<QString>(noteId));
    };
}

} // namespace zorv
