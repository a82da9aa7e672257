/*
 * Shows a note's version history as a desktop dialog: a searchable list beside a preview, with a
 * footer that restores the chosen version. The widgets are built once; after that build() copies
 * the controller's state into them, and user actions go back to the controller. The list is
 * painted by hand and follows versions by uuid, so selection and keyboard position survive
 * filtering. A restored note travels through a shared result that is read after the dialog has
 * closed. Narrow windows show the list and the preview in turn. The installer at the end connects
 * the dialog to editors and note cards.
 */
#include "features/note/desktop/history/desktop_note_history_dialog.h"
#include "moc_desktop_note_history_dialog.cpp"
#include "kit/theme/text_scale.h"

#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "features/doc/desktop/history/doc_page_history.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/card/note_card_slots.h"
#include "features/note/ui/history/desktop_note_history_controller.h"
#include "features/note/desktop/history/desktop_note_history_content_views.h"
#include "features/note/desktop/history/desktop_note_history_record_preview.h"
#include "features/note/desktop/history/desktop_note_history_texts.h"
#include "features/note/desktop/history/desktop_note_history_widgets.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_divider.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "parts/editor/widget/note_view_slots.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace zorv {

namespace {

QColor historyDialogLine(const DesktopTheme &t) { return DesktopLayoutTokens::line(t); }

// The size is a design size in pixels; scaledTextPixels applies the text scale, so painted rows
// grow with the text setting.
QFont historyDialogFont(const QFont &base, double size, int weight) {
    QFont f = base;
    f.setPixelSize(scaledTextPixels(size));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Picks the first case that fits: nothing selected, a restorable version named by its title, or a
// version that cannot be restored.
QString historyFooterHint(const DesktopNoteHistoryController &c) {
    if (!c.selectedRecord())
        return QStringLiteral("选择一个历史版本后可执行恢复。");
    if (c.isRecordRestorable(*c.selectedRecord()))
        return QStringLiteral("将恢复到「") + notehistory::recordTitle(*c.selectedRecord()) + QStringLiteral("」。");
    return QStringLiteral("该历史版本当前不可恢复。");
}

DesktopButtonStyle historyRestoreButtonStyle(const DesktopTheme &t) {
    DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(t);
    s.padding = QMarginsF(16, 10, 16, 10);
    return s;
}

// "恢复中" beside a small spinner, in the filled button's text colour.
QWidget *historyRestoringContent() {
    auto *content = new QWidget;
    // Clicks on the spinner or its label go to the button that holds them.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new NoteProgressIndicator(14, DesktopLayoutTokens::onPrimaryColor(currentDesktopTheme())));
    row->addWidget(notehistory::historyText(QStringLiteral("恢复中"), 14, 600,
                               [](const DesktopTheme &t) { return DesktopLayoutTokens::onPrimaryColor(t); }));
    return content;
}

} // namespace

// ---- DesktopNoteHistoryVersionList ----

DesktopNoteHistoryVersionList::DesktopNoteHistoryVersionList(QWidget *parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("DesktopNoteHistoryVersionList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // show nothing.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    makeThinScrollBars(this);
    // The list takes focus by Tab and by click, which keyPressEvent needs.
    setFocusPolicy(Qt::StrongFocus);
    _hoverFade = new QVariantAnimation(this);
    _hoverFade->setDuration(120);
    _hoverFade->setStartValue(0.0);
    _hoverFade->setEndValue(1.0);
    // Each animation step stores a level from 0 to 1, which paintEvent multiplies into the alpha
    // of the hovered row's fill.
    connect(_hoverFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _hoverLevel = v.toDouble();
        viewport()->update();
    });
}

void DesktopNoteHistoryVersionList::setRecords(QList<ZorvNoteRecord> records,
                                               std::function<int(const QString &)> position, int listGeneration,
                                               std::function<std::optional<NoteRecordSize>(const QString &)> size) {
    // The prepared row texts are kept while the generation is the same, so a search that only
    // filters the list reuses them. A new generation drops them, because a record may then read
    // differently.
    if (listGeneration != _generation) {
        _texts.clear();
        _generation = listGeneration;
    }
    _records = std::move(records);
    _position = std::move(position);
    _size = std::move(size);
    // The hovered row is an index, not a uuid, so it can point past the end of a shorter list.
    if (_hovered >= _records.size())
        _hovered = -1;
    updateScrollRange();
    viewport()->update();
}

void DesktopNoteHistoryVersionList::setSelectedUuid(const std::optional<QString> &uuid) {
    // An unchanged selection ends here. Repeated syncs therefore do not pull the list back to the
    // selected row after the user has scrolled away.
    if (uuid == _selected)
        return;
    _selected = uuid;
    // A version selected elsewhere (the keyword moved the selection) comes into view.
    _revealSelected = true;
    revealSelected();
    viewport()->update();
}

// Scrolls just far enough to show the selected row. Before the list has a height it returns with
// _revealSelected still set, and resizeEvent tries again.
void DesktopNoteHistoryVersionList::revealSelected() {
    if (!_selected || viewport()->height() <= 0)
        return;
    for (int i = 0; i < _records.size(); ++i) {
        if (_records[i].uuid != *_selected)
            continue;
        const QRect item = itemRect(i);
        QScrollBar *bar = verticalScrollBar();
        // The rectangle is in viewport coordinates, so a top of -30 means 30 pixels are hidden
        // above, and a bar at 200 goes to 170. A row hidden below moves up by its overhang plus
        // the gap, but no further than its own top, so a viewport lower than one row still shows
        // where the row starts.
        if (item.top() < 0)
            bar->setValue(bar->value() + item.top());
        else if (item.bottom() >= viewport()->height())
            bar->setValue(bar->value() + std::min(item.top(), item.bottom() + 1 + itemGap - viewport()->height()));
        _revealSelected = false;
        return;
    }
}

// Gives viewport coordinates: the row's place in the whole list less the scroll position. It may
// lie outside the viewport.
QRect DesktopNoteHistoryVersionList::itemRect(int index) const {
    return QRect(0, index * (itemHeight + itemGap) - verticalScrollBar()->value(), viewport()->width(), itemHeight);
}

// The reverse of itemRect, with -1 for anything that is not a row.
int DesktopNoteHistoryVersionList::indexAt(const QPoint &p) const {
    const int y = p.y() + verticalScrollBar()->value();
    if (y < 0)
        return -1;
    // The division finds the row and the remainder tells whether the point is in the gap below it.
    // If rows were 90 high with a gap of 10, y = 195 would give index 1 and remainder 95, which is
    // the gap, so -1.
    const int index = y / (itemHeight + itemGap);
    if (index >= _records.size() || y - index * (itemHeight + itemGap) >= itemHeight)
        return -1;
    return index;
}

void DesktopNoteHistoryVersionList::updateScrollRange() {
    // The last item keeps a gap under it, as between items.
    const int total = int(_records.size()) * (itemHeight + itemGap);
    // The page step follows the viewport height, so a page movement of the bar is one visible
    // height.
    verticalScrollBar()->setPageStep(viewport()->height());
    // The maximum stops at 0 when all rows fit. Qt also pulls the current value into the new
    // range, so a list shortened by a search is not left scrolled past its end.
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

// Prepares a row's texts on first use and keeps them by uuid. The size is asked for at that moment
// only, so a size known later does not change the summary until setRecords clears the cache.
const DesktopNoteHistoryVersionList::Texts &DesktopNoteHistoryVersionList::textsFor(const ZorvNoteRecord &r) const {
    auto it = _texts.find(r.uuid);
    if (it == _texts.end())
        it = _texts.insert(r.uuid, Texts{notehistory::recordTimeText(r), notehistory::recordTitle(r), notehistory::recordListTypeText(r), notehistory::operatorText(r),
                                         notehistory::recordSummaryText(r, _size ? _size(r.uuid) : std::nullopt)});
    return *it;
}

QString DesktopNoteHistoryVersionList::statusText(const ZorvNoteRecord &record) const {
    // Deleted comes before the position, so a deleted version is never marked as the newest.
    if (record.deleted)
        return QStringLiteral("已删除");
    // Asks for the position by uuid instead of using the row number. The first row of a filtered
    // list is therefore not called newest just because it comes first.
    return _position && _position(record.uuid) == 0 ? QStringLiteral("最新") : QStringLiteral("历史");
}

// Returns what a row shows in the order status, time, title, type, person, summary, or an empty
// list for an index out of range.
QStringList DesktopNoteHistoryVersionList::itemTexts(int index) const {
    if (index < 0 || index >= _records.size())
        return {};
    const Texts &t = textsFor(_records[index]);
    return {statusText(_records[index]), t.time, t.title, t.type, t.person, t.summary};
}

void DesktopNoteHistoryVersionList::clickItem(int index) {
    // An index of -1, as indexAt gives for a gap, is ignored here, so callers need not check it.
    if (index >= 0 && index < _records.size() && _onSelect) {
        // A copy, because the callback can lead to setRecords, which replaces the list that a
        // reference would point into.
        const ZorvNoteRecord record = _records[index];
        _onSelect(record);
    }
}

// The keyboard's version is stored by uuid and looked up anew, so it stays on the same version
// when rows move. The result is -1 when a search has filtered it out.
int DesktopNoteHistoryVersionList::currentIndex() const {
    for (int i = 0; i < _records.size(); ++i)
        if (_records[i].uuid == _current)
            return i;
    return -1;
}

void DesktopNoteHistoryVersionList::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    // Focus by mouse leaves the keyboard mark undrawn, while Tab and other reasons show it at
    // once.
    _currentShown = event->reason() != Qt::MouseFocusReason;
    // Not on a version (yet, or it left the list): the selected one, else the first.
    if (currentIndex() < 0 && !_records.isEmpty()) {
        // Starts at the first row, then lets the selected version replace it if it is in the list.
        // A selection that is filtered out leaves the first row.
        _current = _records.first().uuid;
        for (const ZorvNoteRecord &r : _records)
            if (_selected && r.uuid == *_selected)
                _current = r.uuid;
    }
    viewport()->update();
}

void DesktopNoteHistoryVersionList::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    // The keyboard mark depends on hasFocus(), so it needs a repaint to disappear.
    viewport()->update();
}

// Moves the keyboard's version without selecting it; Enter or Space selects. Going through the
// list with the arrows therefore does not call the select callback for each row passed.
void DesktopNoteHistoryVersionList::keyPressEvent(QKeyEvent *event) {
    const int at = currentIndex();
    const int count = int(_records.size());
    // Keys with modifiers go to the base class, so shortcuts still work. The keypad flag is masked
    // out because it only tells where the key sits.
    if (count == 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int from = at < 0 ? 0 : at;
    // A page is the number of whole rows that fit, and at least 1, so Page Up and Page Down still
    // move in a very low viewport.
    const int page = std::max(1, viewport()->height() / (itemHeight + itemGap));
    int next = from;
    switch (event->key()) {
    case Qt::Key_Up:
        next = std::max(0, from - 1);
        break;
    case Qt::Key_Down:
        // With no current row, Down goes to row 0. Since from is already 0 in that case, adding 1
        // would skip the first version.
        next = std::min(count - 1, at < 0 ? 0 : from + 1);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = count - 1;
        break;
    case Qt::Key_PageUp:
        next = std::max(0, from - page);
        break;
    case Qt::Key_PageDown:
        next = std::min(count - 1, from + page);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        _currentShown = true;
        // A held key selects once. Its repeats are still accepted, so they do not go on to a
        // parent widget.
        if (!event->isAutoRepeat())
            clickItem(from);
        viewport()->update();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    // Stored before the scrolling below, so that the repaint draws the mark on the new row.
    _current = _records[next].uuid;
    _currentShown = true;
    // The version in view.
    const QRect item = itemRect(next);
    // Follows the same rule as revealSelected: a row hidden above comes to the top edge, and one
    // hidden below moves up with its gap.
    QScrollBar *bar = verticalScrollBar();
    if (item.top() < 0)
        bar->setValue(bar->value() + item.top());
    else if (item.bottom() >= viewport()->height())
        bar->setValue(bar->value() + std::min(item.top(), item.bottom() + 1 + itemGap - viewport()->height()));
    viewport()->update();
}

// Draws the visible rows only, each from its cached texts. Status and highlight are worked out on
// every paint, because they can change while the cached texts stay.
void DesktopNoteHistoryVersionList::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &t = currentDesktopTheme();
    const int step = itemHeight + itemGap;
    const int top = verticalScrollBar()->value();
    const int first = std::max(0, top / step);
    // Rows cut by an edge count as visible. With a step of 100, a scroll position of 250 and a
    // height of 300, rows 2 to 5 are drawn, if there are that many. An empty list gives last = -1
    // and the loop does not run.
    const int last = std::min(int(_records.size()) - 1, (top + viewport()->height()) / step);
    const QColor accent = DesktopLayoutTokens::primaryColor(t);
    const QColor text = DesktopLayoutTokens::neutralTextColor(t);
    const QColor muted = DesktopLayoutTokens::neutralMutedColor(t);
    const QFont base = font();
    const QFont pillFont = historyDialogFont(base, 11, 600);
    const QFont smallFont = historyDialogFont(base, 12, 400);
    const QFont titleFont = historyDialogFont(base, 14, 600);
    for (int i = first; i <= last; ++i) {
        const ZorvNoteRecord &record = _records[i];
        const Texts &texts = textsFor(record);
        // The half pixel inset puts a line one pixel wide on whole pixels and keeps it inside the
        // row.
        const QRectF r = QRectF(itemRect(i)).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool selected = _selected && *_selected == record.uuid;
        // The keyboard's version: the hover colour (the selected tint on the selected one) inside
        // the accent border, twice as wide.
        const bool keyboard = _currentShown && hasFocus() && record.uuid == _current;
        QColor fill = Qt::transparent;
        QColor border = DesktopLayoutTokens::line(t);
        // Selected comes before keyboard, and keyboard before hover, so a row gets one fill. A
        // selected row under the keyboard keeps its tint and takes the full accent as border.
        if (selected) {
            fill = colorAtAlpha(accent, 0.08);
            border = keyboard ? accent : colorAtAlpha(accent, 0.45);
        } else if (keyboard) {
            fill = DesktopLayoutTokens::neutralSurfaceHoverColor(t);
            border = colorAtAlpha(accent, 0.45);
        } else if (i == _hovered) {
            fill = DesktopLayoutTokens::neutralSurfaceHoverColor(t);
            // Scales the colour's own alpha, so the fade ends at the normal hover colour even if
            // that is translucent.
            fill.setAlphaF(fill.alphaF() * _hoverLevel);
        }
        p.setPen(QPen(border, keyboard ? 2 : 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, 10, 10);

        const QRectF inner = r.adjusted(12, 12, -12, -12);
        // Status pill and time.
        const QString status = statusText(record);
        // The colour is chosen by comparing the label, so the word here must stay the same as the
        // one statusText returns.
        const QColor statusColor = record.deleted ? t.error
                                   : status == u"最新" ? accent
                                                         : DesktopLayoutTokens::violetColor(t);
        p.setFont(pillFont);
        // The text gets 8 pixels on each side: a label 22 wide makes a pill of 38. The cap of 120
        // leaves room for the time even with large text.
        const double pillWidth = std::min(120.0, QFontMetricsF(pillFont).horizontalAdvance(status) + 16);
        const QRectF pill(inner.left(), inner.top(), pillWidth, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(colorAtAlpha(statusColor, 0.12));
        p.drawRoundedRect(pill, 10, 10);
        p.setPen(statusColor);
        p.drawText(pill, Qt::AlignCenter, status);
        p.setFont(smallFont);
        p.setPen(muted);
        const QFontMetricsF small(smallFont);
        // The time gets what the pill leaves, less 8 pixels, and is shortened with an ellipsis
        // when that is too little.
        const QRectF timeRect(pill.right() + 8, inner.top(), inner.right() - pill.right() - 8, 20);
        p.drawText(timeRect, Qt::AlignRight | Qt::AlignVCenter,
                   small.elidedText(texts.time, Qt::ElideRight, timeRect.width()));
        // Title.
        p.setFont(titleFont);
        p.setPen(selected ? accent : text);
        const QRectF titleRect(inner.left(), inner.top() + 24, inner.width(), 20);
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(titleFont).elidedText(texts.title, Qt::ElideRight, titleRect.width()));
        // Type and operator, then the summary, each after its icon.
        p.setFont(smallFont);
        // Draws one icon with its label. The 13 pixel icon is centred by moving up 6.5 from the
        // middle, and the text starts at 18, which leaves 5 between them. The width is kept from
        // going below 0 before the text is shortened.
        auto iconText = [&](const QString &icon, const QString &label, QRectF area) {
            LucideIconRenderer::paint(p, QRectF(area.left(), area.center().y() - 6.5, 13, 13),
                                      LucideIconRequest{.name = icon, .size = 13, .color = muted});
            p.setPen(muted);
            const QRectF textRect = area.adjusted(18, 0, 0, 0);
            p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                       small.elidedText(label, Qt::ElideRight, std::max(0.0, textRect.width())));
        };
        // Two equal columns with 8 pixels between them: an inner width of 280 gives 136 each, and
        // the second starts at 144.
        const double half = (inner.width() - 8) / 2;
        iconText(QStringLiteral("file"), texts.type, QRectF(inner.left(), inner.top() + 46, half, 18));
        iconText(QStringLiteral("user"), texts.person, QRectF(inner.left() + half + 8, inner.top() + 46, half, 18));
        iconText(QStringLiteral("file-text"), texts.summary, QRectF(inner.left(), inner.top() + 62, inner.width(), 18));
    }
}

void DesktopNoteHistoryVersionList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new height changes both the page step and the largest scroll value, so the range is set
    // before a waiting selection is brought into view.
    updateScrollRange();
    // A selection made before the list had its height.
    if (_revealSelected)
        revealSelected();
}

// Moving to another row starts the fade again from the beginning. Leaving the rows has no fade
// out: with -1 no row matches in paintEvent, so the fill goes at once.
void DesktopNoteHistoryVersionList::setHovered(int index) {
    // Mouse moves within one row end here; otherwise each of them would restart the fade.
    if (index == _hovered)
        return;
    _hovered = index;
    _hoverFade->stop();
    if (index >= 0)
        _hoverFade->start();
    viewport()->setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
}

void DesktopNoteHistoryVersionList::mouseMoveEvent(QMouseEvent *event) {
    // A point in a gap gives -1, so the hover and the hand cursor go away between rows.
    setHovered(indexAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void DesktopNoteHistoryVersionList::mouseReleaseEvent(QMouseEvent *event) {
    // The keyboard goes on from the version clicked, not drawn until a key.
    if (event->button() == Qt::LeftButton)
        if (const int index = indexAt(event->position().toPoint()); index >= 0) {
            // Set before clickItem, because the callback may replace the records that the index
            // refers to.
            _current = _records[index].uuid;
            _currentShown = false;
        }
    if (event->button() == Qt::LeftButton)
        clickItem(indexAt(event->position().toPoint()));
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void DesktopNoteHistoryVersionList::leaveEvent(QEvent *event) {
    setHovered(-1);
    QAbstractScrollArea::leaveEvent(event);
}

// Rows are placed from the scroll bar's value when painted, so a scroll needs a full repaint and
// no moving of pixels.
void DesktopNoteHistoryVersionList::scrollContentsBy(int, int) { viewport()->update(); }

// ---- DesktopNoteHistoryDialog ----

DesktopNoteHistoryDialog::DesktopNoteHistoryDialog(DesktopNoteHistoryController *controller,
                                                   std::shared_ptr<std::optional<ZorvNote>> result, QWidget *parent)
    : ui::MvcView(controller, parent), _result(std::move(result)) {
    setObjectName(QStringLiteral("DesktopNoteHistoryDialog"));
    // A small window may size the dialog below what the wide layout needs: it then turns
    // compact (the layout's own minimum would keep it wide and cut off).
    setMinimumSize(1, 1);
    buildStatic();
}

DesktopNoteHistoryDialog::~DesktopNoteHistoryDialog() {
    // Disposes the view here, while the dialog's own members still exist.
    dispose();
    // Without a frame the title has no other owner.
    if (_titleView && !_titleView->parent())
        delete _titleView.data();
}

// Null when no controller of this type is attached. The button and search callbacks check for
// that, as they can run at any time in the dialog's life.
DesktopNoteHistoryController *DesktopNoteHistoryDialog::historyController() const {
    return qobject_cast<DesktopNoteHistoryController *>(controller());
}

// Creates the widgets once and fills in no state from the controller. Texts, enabled buttons and
// the choice between list and state view come from the sync methods.
void DesktopNoteHistoryDialog::buildStatic() {
    // Title: text, count pill and refresh button; the frame places it.
    _titleView = new QWidget;
    _titleView->setObjectName(QStringLiteral("HistoryDialogTitle"));
    auto *titleRow = new QHBoxLayout(_titleView);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(10);
    titleRow->addWidget(notehistory::historyText(QStringLiteral("历史版本"), 16, 700, notehistory::historyTextColor));
    _countPill = new notehistory::HistoryPill(QStringLiteral("0 个版本"), notehistory::historyAccentColor, 160);
    _countPill->setObjectName(QStringLiteral("HistoryCountPill"));
    titleRow->addWidget(_countPill);
    _refresh = new DesktopButton({.icon = QStringLiteral("refresh-cw"),
                                  .tooltip = QStringLiteral("刷新"),
                                  .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                  .onPressed = [this] {
                                      if (auto *c = historyController())
                                          fireAndForget(c->retryLoadHistory());
                                  },
                                  .iconSize = 16});
    _refresh->setObjectName(QStringLiteral("HistoryRefreshButton"));
    titleRow->addWidget(_refresh);
    titleRow->addStretch(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *body = new QBoxLayout(QBoxLayout::LeftToRight);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    _body = body;

    // Sidebar: search, header, list.
    _sidebar = new QWidget;
    _sidebar->setObjectName(QStringLiteral("HistorySidebar"));
    _sidebar->setFixedWidth(int(sidebarWidth));
    auto *side = new QVBoxLayout(_sidebar);
    side->setContentsMargins(14, 14, 14, 0);
    side->setSpacing(10);
    _searchText = new DesktopTextController(this);
    _search = new DesktopSidebarSearchField({.controller = _searchText,
                                             .hint = QStringLiteral("搜索标题、时间、操作者"),
                                             .onChanged = [this](const QString &text) {
                                                 if (auto *c = historyController())
                                                     c->updateSearchKeyword(text);
                                             },
                                             .onClear = [this] {
                                                 // Empties the field before the controller's keyword,
                                                 // so the two agree by the time the controller
                                                 // reports its change.
                                                 _searchText->clear();
                                                 if (auto *c = historyController())
                                                     c->clearSearchKeyword();
                                             },
                                             .autofocus = false,
                                             .neutral = true});
    side->addWidget(_search);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(2, 0, 2, 0);
    header->addWidget(notehistory::historyText(QStringLiteral("版本列表"), 13, 600, notehistory::historyTextColor), 1);
    _listCount = notehistory::historyText(QString(), 12, 400, notehistory::historyMutedColor);
    _listCount->setObjectName(QStringLiteral("HistoryListCount"));
    _listCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(_listCount);
    side->addLayout(header);
    // A holder for the list and for the state view that takes its place, so either can be shown
    // without touching the header above.
    _listStack = new QWidget;
    auto *stack = new QVBoxLayout(_listStack);
    stack->setContentsMargins(0, 0, 0, 0);
    _list = new DesktopNoteHistoryVersionList;
    // The controller learns of the choice first. In the compact layout the preview then takes the
    // list's place, as there is no room for both.
    _list->setOnSelect([this](const ZorvNoteRecord &record) {
        if (auto *c = historyController())
            c->selectRecord(record);
        if (_compact)
            showCompactPreview();
    });
    stack->addWidget(_list);
    side->addWidget(_listStack, 1);
    body->addWidget(_sidebar);
    auto *vertical = new notehistory::HistoryBox(historyDialogLine, {}, 0);
    vertical->setFixedWidth(1);
    body->addWidget(vertical);
    _divider = vertical;

    _previewPane = new QWidget;
    _previewPane->setObjectName(QStringLiteral("HistoryPreviewPane"));
    auto *pane = new QVBoxLayout(_previewPane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    // Narrow windows: the way back from the preview to the list.
    _previewBar = new QWidget;
    _previewBar->setObjectName(QStringLiteral("HistoryPreviewBar"));
    auto *bar = new QHBoxLayout(_previewBar);
    bar->setContentsMargins(10, 8, 10, 0);
    auto *back = new DesktopButton({.icon = QStringLiteral("arrow-left"),
                                    .tooltip = QStringLiteral("版本列表"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                    .onPressed = [this] { showCompactList(); },
                                    .iconSize = 16});
    back->setObjectName(QStringLiteral("HistoryBackToList"));
    bar->addWidget(back);
    bar->addStretch(1);
    // Hidden at first; syncCompactPanes shows it only in the compact preview.
    _previewBar->hide();
    pane->addWidget(_previewBar);
    // A pane shorter than the facts and the content scrolls instead of squeezing them.
    _previewScroll = new QScrollArea;
    _previewScroll->setObjectName(QStringLiteral("HistoryPreviewScroll"));
    _previewScroll->setFrameShape(QFrame::NoFrame);
    // Lets the preview follow the pane's width, so with the horizontal bar off its content wraps
    // or shrinks instead of running out of reach.
    _previewScroll->setWidgetResizable(true);
    _previewScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(_previewScroll);
    makeThinScrollBars(_previewScroll);
    // The arrows scroll a long version; the ring shows the keyboard is on it.
    makeKeyboardScrollView(_previewScroll);
    // Stays hidden until syncPreview has a version to show; a state view fills the pane before
    // that.
    _previewScroll->hide();
    pane->addWidget(_previewScroll, 1);
    body->addWidget(_previewPane, 1);
    column->addLayout(body, 1);
    column->addWidget(new DesktopDivider(1, 1, 0, historyDialogLine));

    // Footer.
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("HistoryDialogFooter"));
    footer->setFixedHeight(int(footerHeight));
    _footer = footer;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(10);
    auto *info = new LucideIcon(QStringLiteral("info"), 18);
    info->setColorBuilder([] { return notehistory::historyMutedColor(currentDesktopTheme()); });
    row->addWidget(info);
    _footerInfo = info;
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addStretch(1);
    _footerNote = notehistory::historyText(QStringLiteral("恢复会生成新的当前版本，历史链保持可追溯。"), 13, 500, notehistory::historyTextColor);
    lines->addWidget(_footerNote);
    _footerMessage = notehistory::historyText(QString(), 12, 400, notehistory::historyMutedColor);
    _footerMessage->setObjectName(QStringLiteral("HistoryFooterMessage"));
    lines->addWidget(_footerMessage);
    lines->addStretch(1);
    row->addLayout(lines, 1);
    // The press starts a coroutine that may end after the dialog is gone; restoreSelected guards
    // against that itself.
    _restore = new DesktopButton({.icon = QStringLiteral("rotate-ccw"),
                                  .label = QStringLiteral("恢复此版本"),
                                  .style = historyRestoreButtonStyle,
                                  .onPressed = [this] { fireAndForget(restoreSelected()); },
                                  .iconSize = 16});
    _restore->setObjectName(QStringLiteral("HistoryRestoreButton"));
    row->addWidget(_restore);
    column->addWidget(footer);
}

void DesktopNoteHistoryDialog::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    // Decides the layout first, since the width set below is for the wide layout only. That width
    // is 40% of the dialog, at least 220 and at most sidebarWidth: a dialog 700 wide gives 280 if
    // the maximum allows it. Setting it also ends the free width that the compact layout had.
    applyCompact(width() < compactWidth);
    // Middle widths: the list gives up width before the preview does.
    if (!_compact)
        _sidebar->setFixedWidth(int(std::min(sidebarWidth, std::max(220.0, width() * 0.4))));
}

void DesktopNoteHistoryDialog::applyCompact(bool compact) {
    // Resizes that stay on one side of the limit stop here, so the layout is not rebuilt at every
    // pixel.
    if (compact == _compact)
        return;
    _compact = compact;
    _body->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    _divider->setVisible(!compact);
    if (compact) {
        // Lifts the fixed width of the wide layout, so the list can fill a narrow window. The way
        // back needs no counterpart here, because resizeEvent fixes the width again.
        _sidebar->setMinimumWidth(0);
        _sidebar->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The footer keeps the message and the button; the standing note gives way.
    _countPill->setVisible(!compact); // the list header keeps the count
    _footerInfo->setVisible(!compact);
    _footerNote->setVisible(!compact);
    // With the standing note hidden, the message has room for a second line.
    _footerMessage->setMaxLines(compact ? 2 : 1);
    // Narrow windows are short too: the list keeps the height the margins give up.
    _footer->setFixedHeight(int(compact ? compactFooterHeight : footerHeight));
    if (QLayout *side = _sidebar->layout()) {
        side->setContentsMargins(compact ? QMargins(12, 8, 12, 0) : QMargins(14, 14, 14, 0));
        side->setSpacing(compact ? 6 : 10);
    }
    // Last, because which panes are visible depends on the _compact value set above.
    syncCompactPanes();
}

// Wide shows both panes without the back bar. Compact shows either the list, or the preview with
// the bar. _compactPreview is kept while the window is wide, so narrowing it again returns to the
// pane that was open.
void DesktopNoteHistoryDialog::syncCompactPanes() {
    _sidebar->setVisible(!_compact || !_compactPreview);
    _previewPane->setVisible(!_compact || _compactPreview);
    _previewBar->setVisible(_compact && _compactPreview);
}

void DesktopNoteHistoryDialog::showCompactList() {
    _compactPreview = false;
    syncCompactPanes();
}

void DesktopNoteHistoryDialog::showCompactPreview() {
    _compactPreview = true;
    syncCompactPanes();
}

// Brings all parts in line with the controller and can run as often as needed, since the sync
// methods keep widgets that still fit. The check here covers them all: they use the controller
// without asking again.
void DesktopNoteHistoryDialog::build() {
    if (!historyController())
        return;
    syncTitle();
    syncSidebar();
    syncPreview();
    syncFooter();
}

// Null while the list itself is shown, as syncSidebar deletes the state view then. The preview's
// state view and the record preview replace each other in the same way.
notehistory::HistoryStateView *DesktopNoteHistoryDialog::listStateView() const { return _listState; }
notehistory::HistoryStateView *DesktopNoteHistoryDialog::previewStateView() const { return _previewState; }
DesktopNoteHistoryRecordPreview *DesktopNoteHistoryDialog::recordPreview() const { return _preview; }

QString DesktopNoteHistoryDialog::countPillText() const { return _countPill->text(); }
QString DesktopNoteHistoryDialog::listHeaderCountText() const { return _listCount->text(); }
QString DesktopNoteHistoryDialog::footerMessage() const { return _footerMessage->text(); }

void DesktopNoteHistoryDialog::syncTitle() {
    DesktopNoteHistoryController *c = historyController();
    // During a search the pill shows matches and total: 3 hits among 12 versions give "3 / 12
    // 个版本", and without a search it is "12 个版本".
    const QString all = QString::number(c->historyList().size());
    const QString count =
        c->isSearchActive() ? QString::number(c->filteredHistoryList().size()) + QStringLiteral(" / ") + all : all;
    _countPill->setText(count + QStringLiteral(" 个版本"));
    const bool loading = c->isLoading();
    _refresh->setEnabled(!loading);
    // The content is set only when it is missing, so a sync during loading keeps the running
    // spinner instead of replacing it.
    if (loading && !_refresh->content())
        _refresh->setContent(new NoteProgressIndicator(14));
    else if (!loading && _refresh->content())
        _refresh->setContent(nullptr);
}

void DesktopNoteHistoryDialog::syncSidebar() {
    DesktopNoteHistoryController *c = historyController();
    // Compares the trimmed text with the keyword, so a space typed at the end is not taken away:
    // "ab " and the keyword "ab" count as equal. The field is rewritten only when the keyword
    // really differs, for example after it was changed elsewhere.
    if (_searchText->text().trimmed() != c->searchKeyword()) {
        _searchText->setText(c->searchKeyword());
        // The cursor goes to the end, so the user can type on after the rewrite.
        if (QLineEdit *edit = _search->edit())
            edit->setCursorPosition(int(edit->text().size()));
    }
    const QString all = QString::number(c->historyList().size());
    QString countText;
    if (c->isLoading())
        countText = QStringLiteral("加载中");
    else if (c->hasError())
        countText = QStringLiteral("加载失败");
    else if (!c->isSearchActive())
        countText = all + QStringLiteral(" 条");
    else
        countText = QString::number(c->filteredHistoryList().size()) + QStringLiteral(" / ") + all;
    if (_listCount->text() != countText)
        _listCount->setText(countText);

    // The list, or the first state that applies.
    QString key, icon, message, action;
    std::function<void()> onAction;
    notehistory::ColorFn iconColor;
    // The order matters: loading hides an older error, and an error hides the empty states. A list
    // with no versions is told apart from a search with no hits. When no case applies, key stays
    // empty and the list is shown.
    if (c->isLoading()) {
        key = QStringLiteral("loading");
        message = QStringLiteral("正在加载历史版本");
    } else if (c->hasError()) {
        // The message is part of the key, so a different error gets a new view, while the same one
        // keeps the view it has.
        key = QStringLiteral("error:") + *c->errorMessage();
        icon = QStringLiteral("triangle-alert");
        message = *c->errorMessage();
        action = QStringLiteral("重试");
        onAction = [this] {
            if (auto *hc = historyController())
                fireAndForget(hc->retryLoadHistory());
        };
        iconColor = [](const DesktopTheme &t) { return t.error; };
    } else if (c->isEmpty()) {
        key = QStringLiteral("empty");
        icon = QStringLiteral("clock");
        message = QStringLiteral("暂无历史版本");
    } else if (c->isSearchEmpty()) {
        key = QStringLiteral("search");
        icon = QStringLiteral("search");
        message = QStringLiteral("没有匹配的历史版本");
    }
    if (key.isEmpty()) {
        delete _listState.data();
        _listStateKey.clear();
        // Both callbacks hold the controller pointer and the list calls them while painting, so
        // the controller has to live as long as the list can be painted.
        _list->setRecords(c->filteredHistoryList(), [c](const QString &uuid) { return c->indexOfRecord(uuid); },
                          c->listGeneration(), [c](const QString &uuid) { return c->recordSize(uuid); });
        // Comes after setRecords, because bringing the selection into view searches the records
        // just set.
        _list->setSelectedUuid(c->selectedRecord() ? std::optional<QString>(c->selectedRecord()->uuid) : std::nullopt);
        _list->show();
        return;
    }
    _list->hide();
    // The same state keeps its view, so its retry button is not replaced during a sync.
    if (_listState && _listStateKey == key)
        return;
    delete _listState.data();
    _listState = new notehistory::HistoryStateView(icon, message, action, std::move(onAction), iconColor);
    _listStateKey = key;
    _listStack->layout()->addWidget(_listState);
}

// Chooses between the record preview and a state view; showing one deletes the other. Loading
// comes first, then the detail error, then a missing selection.
void DesktopNoteHistoryDialog::syncPreview() {
    DesktopNoteHistoryController *c = historyController();
    QString key, icon, message, action;
    std::function<void()> onAction;
    notehistory::ColorFn iconColor;
    if (c->isDetailLoading()) {
        key = QStringLiteral("loading");
        message = QStringLiteral("正在加载历史版本内容");
    } else if (c->detailErrorMessage()) {
        key = QStringLiteral("error:") + *c->detailErrorMessage();
        icon = QStringLiteral("triangle-alert");
        message = *c->detailErrorMessage();
        action = QStringLiteral("重试");
        onAction = [this] {
            if (auto *hc = historyController())
                hc->retrySelectedRecordDetail();
        };
        iconColor = [](const DesktopTheme &t) { return t.error; };
    } else if (!c->selectedRecord()) {
        // No selection while the list still loads is only a passing state, so it gets its own text
        // instead of the one for nothing selected.
        if (c->isLoading()) {
            key = QStringLiteral("preparing");
            message = QStringLiteral("正在准备预览");
        } else {
            key = QStringLiteral("none");
            icon = QStringLiteral("history");
            message = QStringLiteral("未选择历史版本");
        }
    }
    if (key.isEmpty()) {
        // Safe to dereference: key is empty only if the chain above found a selected record.
        const ZorvNoteRecord &record = *c->selectedRecord();
        delete _previewState.data();
        _previewStateKey.clear();
        // One preview per version: another version (or note) gets a fresh one.
        const bool same = _preview && _preview->record().uuid == record.uuid &&
                          (_preview->note() ? _preview->note()->uuid : QString()) ==
                              (c->note() ? c->note()->uuid : QString());
        if (!same) {
            // Deleted before the new one is made, so two previews never exist together. Afterwards
            // the scroll area owns the new widget.
            delete _preview.data();
            _preview = new DesktopNoteHistoryRecordPreview(record, c->note(), c->spaceId());
            _previewScroll->setWidget(_preview);
        }
        _previewScroll->show();
        return;
    }
    // The preview goes in every state, so after a reload or an error the version is built afresh.
    delete _preview.data();
    _previewScroll->hide();
    if (_previewState && _previewStateKey == key)
        return;
    delete _previewState.data();
    _previewState = new notehistory::HistoryStateView(icon, message, action, std::move(onAction), iconColor);
    _previewStateKey = key;
    // The cast is needed for the stretch of 1, which QLayout's own addWidget cannot take; with it
    // the state view fills the pane.
    static_cast<QBoxLayout *>(_previewPane->layout())->addWidget(_previewState, 1);
}

void DesktopNoteHistoryDialog::syncFooter() {
    DesktopNoteHistoryController *c = historyController();
    // A keystroke in the search repaints the list: the footer changes only with its text.
    const bool error = c->restoreMessage().has_value();
    // A message from the restore takes the place of the hint and is shown in the error colour.
    const QString message = error ? *c->restoreMessage() : historyFooterHint(*c);
    if (_footerMessage->text() != message)
        _footerMessage->setText(message);
    // _footerStyled makes the first run set the style even when the error flag has not changed.
    if (error != _footerIsError || !_footerStyled) {
        _footerIsError = error;
        _footerStyled = true;
        // The colour comes from a builder that gets the theme, so the text can follow a theme
        // change; the error flag is captured by value.
        _footerMessage->setStyleBuilder([error](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 12;
            s.height = 1.4;
            s.color = error ? t.error : notehistory::historyMutedColor(t);
            return s;
        });
    }
    _restore->setEnabled(c->canRestoreSelected());
    // Swaps the content only when the restore starts or ends, so syncs in between leave the
    // spinner alone.
    if (c->isRestoring() != _restoreBusyShown) {
        _restoreBusyShown = c->isRestoring();
        _restore->setContent(_restoreBusyShown ? historyRestoringContent() : nullptr);
    }
}

QCoro::Task<> DesktopNoteHistoryDialog::restoreSelected() {
    // The dialog can be closed and deleted while the restore runs. After the await it is therefore
    // reached through this pointer and not through this.
    QPointer<DesktopNoteHistoryDialog> self(this);
    DesktopNoteHistoryController *c = historyController();
    if (!c)
        co_return;
    std::optional<ZorvNote> note = co_await c->restoreSelectedRecord();
    // Without a note the dialog stays open, so the user can read the footer and try again. If the
    // dialog has gone meanwhile, there is nothing left to close.
    if (!note || !self || !self->isMounted())
        co_return;
    showShellToast(self, QStringLiteral("已恢复历史版本"));
    // Written before the close, because showFor reads the result as soon as the dialog has closed.
    if (self->_result)
        *self->_result = note;
    closeDesktopDialog(self, true);
}

// Puts the view into a dialog frame together with its title, and gives the controller the frame as
// parent. The caller passes a controller it does not keep.
QWidget *DesktopNoteHistoryDialog::makeCard(DesktopNoteHistoryController *controller,
                                            std::shared_ptr<std::optional<ZorvNote>> result) {
    auto *view = new DesktopNoteHistoryDialog(controller, std::move(result));
    DesktopDialogFrameSettings s;
    s.titleView = view->titleView();
    s.icon = QStringLiteral("history");
    s.content = view;
    s.width = dialogWidth;
    s.height = dialogHeight;
    // No padding, so the dividers and the footer reach the frame's edges; the panes set their own
    // margins.
    s.contentPadding = QMarginsF(0, 0, 0, 0);
    auto *frame = new DesktopDialogFrame(s);
    frame->setObjectName(QStringLiteral("DesktopNoteHistoryDialogFrame"));
    // At most its size, and smaller in a smaller window: the dialog turns compact there.
    frame->setMinimumSize(1, 1);
    frame->setMaximumSize(int(dialogWidth), int(dialogHeight));
    if (frame->closeButton())
        frame->closeButton()->setToolTip(QStringLiteral("关闭"));
    // The controller lives as long as the card; the view disposes it first.
    controller->setParent(frame);
    return frame;
}

QCoro::Task<std::optional<ZorvNote>> DesktopNoteHistoryDialog::show(QWidget *context, std::optional<ZorvNote> note,
                                                                    std::optional<QString> noteId,
                                                                    std::optional<QString> spaceId) {
    // The arguments are captured by value, because the controller is made later, when the dialog
    // builds its content.
    std::function<DesktopNoteHistoryController *()> make = [note, noteId, spaceId]() {
        return new DesktopNoteHistoryController(note, noteId, spaceId);
    };
    std::optional<ZorvNote> restored = co_await showFor(context, std::move(make));
    co_return restored;
}

QCoro::Task<std::optional<ZorvNote>> DesktopNoteHistoryDialog::showFor(QWidget *context,
                                                                       std::function<DesktopNoteHistoryController *()> make) {
    // Shared between this coroutine and the dialog, so the value can still be read after the
    // dialog is destroyed.
    auto result = std::make_shared<std::optional<ZorvNote>>();
    auto builder = [make, result]() -> QWidget * { return makeCard(make(), result); };
    const QVariant closed = co_await showDesktopDialog(context, builder, true);
    // Needs both the close value true, which restoreSelected passes, and a stored note. Closing
    // the dialog without a restore gives none.
    if (closed.toBool() && *result)
        co_return *result;
    co_return std::nullopt;
}

QCoro::Task<std::optional<ZorvNote>> showDesktopNoteHistoryDialog(QWidget *context, std::optional<ZorvNote> note,
                                                                  std::optional<QString> noteId) {
    std::optional<ZorvNote> restored = co_await DesktopNoteHistoryDialog::show(context, std::move(note), std::move(noteId));
    co_return restored;
}

namespace {

// The editors pass the note's id: the stored note comes along for the change summary.
QCoro::Task<> historyOpenForEditor(QPointer<QWidget> context, QString uuid) {
    std::optional<ZorvNote> note;
    try {
        note = co_await NoteServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId()).queryNoteByUuid(uuid);
    } catch (...) {
        // A failed query does not stop the dialog: it opens with the id alone.
        LogUtil::warn(QStringLiteral("[NoteHistory] note %1 not read; the summary is left out").arg(uuid));
    }
    // The editor may have been closed during the query, and then there is nowhere to show the
    // dialog.
    if (!context)
        co_return;
    if (note && note->deleted) {
        showShellToast(context, QStringLiteral("当前笔记无法查看历史版本"));
        co_return;
    }
    co_await showDesktopNoteHistoryDialog(context, note, uuid);
}

} // namespace

// Fills the slots through which editors and cards open the history, so that they need not know
// this dialog. The content views are installed first, so the previews are ready when it opens.
void installDesktopNoteHistoryDialog() {
    installDesktopNoteHistoryContentViews();
    NoteViewSlots &views = NoteViewSlots::instance();
    views.showHistoryDialog = [](QWidget *context, QString uuid, bool isDocumentNode) {
        // An id of blanks only counts as missing and gets the same message as a deleted note.
        const QString id = uuid.trimmed();
        if (id.isEmpty()) {
            showShellToast(context, QStringLiteral("当前笔记无法查看历史版本"));
            return;
        }
        // A document page lists its own versions, which its saves keep in the document store.
        if (isDocumentNode) {
            fireAndForget(showDocPageHistoryDialog(context, id));
            return;
        }
        // Starts the query without waiting, so the editor's call returns while the note is being
        // read.
        fireAndForget(historyOpenForEditor(context, id));
    };
    // Other card actions go on to what was installed before.
    NoteCardSlots &cards = NoteCardSlots::instance();
    // Copied before the slot is overwritten, because the new handler calls it for the other
    // actions; without the copy those would be lost.
    auto previous = cards.runAction;
    cards.runAction = [previous](QWidget *context, NoteCardController &card, NoteCardAction action) {
        if (action != NoteCardAction::showHistory) {
            // The slot may have been empty, and calling an empty std::function throws.
            if (previous)
                previous(context, card, action);
            return;
        }
        // A card without a note, with a deleted one or with one that has no uuid yet has no
        // history to open.
        if (!card.note || card.note->deleted || card.note->uuid.isEmpty()) {
            showShellToast(context, QStringLiteral("当前笔记无法查看历史版本"));
            return;
        }
        // The card already holds the note, so it goes straight to the dialog without the query
        // that editors need.
        fireAndForget(showDesktopNoteHistoryDialog(context, card.note, card.note->uuid));
    };
}

} // namespace zorv
