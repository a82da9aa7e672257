/*
 * Draws the file manager dialog and the grid of file cards in it, painted directly onto one scroll
 * area. FileManagementView creates and owns its controller; build() turns the controller's state
 * into dated sections of cards and hands them to the grid through setSections(). The grid lays
 * them out, and painting, clicks and arrow keys all work from the same cardRect(). A chosen action
 * ends in runAction(), which calls the controller or opens the picture preview or the reference
 * list. Pictures, menus and dialogs are awaited in coroutines, so a widget needed after a wait is
 * held in a QPointer and checked again.
 */
#include "features/settings/desktop/file_manager/file_management_view.h"
#include "moc_file_management_view.cpp"
#include "kit/theme/text_scale.h"

#include "kit/settings/settings_panel.h"
#include "kit/settings/settings_thumbnail.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace zorv {

namespace {

// These pixel sizes are shared by layout, painting and hit testing, so changing one moves all
// three together. The heading height is reserved above the first row of each section, and the name
// line is taken from the card's own height.
constexpr int kFileGridMargin = 8;
constexpr int kFileGridGap = 12;
constexpr int kFileHeading = 30;
constexpr int kFileNameLine = 26;

// The QPointer turns null by itself when the view is destroyed, so a closed dialog leaves no
// dangling pointer here. If several views are made, the one constructed last is held.
QPointer<FileManagementView> &fileManagementCurrent() {
    static QPointer<FileManagementView> view;
    return view;
}

QFont fileManagerFont(const QFont &base, int px, int weight = QFont::Normal) {
    QFont f = base;
    f.setPixelSize(scaledTextPixels(px));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A pill of text on a dark ground (the size label), or a badge with an icon.
void fileManagerPill(QPainter &p, const QRectF &r, const QColor &fill, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, fill);
}

// The picture of one file over the whole window: zoom with the wheel (0.5 to 4), drag to move,
// a click beside it or the close button closes.
class FileImagePreview : public QWidget {
public:
    // Loading starts at once and may finish after the popup has been closed. load() is therefore
    // static and reaches the widget through a QPointer instead of this.
    explicit FileImagePreview(QString path) : _path(std::move(path)) {
        setObjectName(QStringLiteral("FileImagePreview"));
        setMouseTracking(true);
        QPointer<FileImagePreview> self(this);
        fireAndForget(load(self, _path));
    }
    bool failed() const { return _failed; }
    bool loaded() const { return !_image.isNull(); }
    double scale() const { return _scale; }
    // Used for painting and for the click test alike. In a window 1000 wide the button starts at x
    // = 944, leaving 16 pixels to the right edge.
    QRect closeRect() const { return QRect(width() - 16 - 40, 40, 40, 40); }

protected:
    static QCoro::Task<> load(QPointer<FileImagePreview> self, QString path) {
        QImage image = co_await SettingsThumbnails::load(path, QSize(2400, 1600));
        if (!self)
            co_return;
        // Until this point there is neither an image nor a failure, and paintEvent() shows just
        // the dark ground and the close button. A null image is what marks the load as failed.
        self->_image = image;
        self->_failed = image.isNull();
        self->update();
    }
    // The picture is fitted into 90% of the window, small ones being enlarged, then multiplied by
    // the zoom and shifted by the drag. In a 1000 x 800 window a 1200 x 600 image becomes 900 x
    // 450 at (50, 175); at zoom 2 it is 1800 x 900 at (-400, -50). Zooming keeps the picture's
    // centre in place, wherever the pointer is.
    QRectF imageRect() const {
        if (_image.isNull())
            return {};
        const QSizeF fit = QSizeF(_image.size()).scaled(QSizeF(size()) * 0.9, Qt::KeepAspectRatio) * _scale;
        return QRectF(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2) + _offset, fit);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillRect(rect(), QColor(0, 0, 0, 222));
        if (!_image.isNull()) {
            p.drawImage(imageRect(), _image);
        } else if (_failed) {
            QFont f = font();
            f.setPixelSize(scaledTextPixels(15));
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("图片加载失败"));
        }
        fileManagerPill(p, closeRect(), QColor(0, 0, 0, 138), 20);
        LucideIconRenderer::paint(p, QRectF(closeRect()).adjusted(10, 10, -10, -10),
                                  LucideIconRequest{QStringLiteral("x"), 20, QColor(Qt::white)});
    }
    void wheelEvent(QWheelEvent *e) override {
        // Each wheel event is one step, whatever the size of its delta. From 1, ten steps up would
        // give about 4.05 and are held at 4; five steps down would give about 0.497 and are held
        // at 0.5.
        const double factor = e->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
        _scale = std::clamp(_scale * factor, 0.5, 4.0);
        update();
    }
    void mousePressEvent(QMouseEvent *e) override {
        _press = e->position();
        _moved = false;
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (e->buttons() & Qt::LeftButton) {
            _offset += e->position() - _press;
            // The start point moves along with the pointer, so every event adds just the distance
            // since the last one. Without this the offset would grow by the whole drag each time.
            _press = e->position();
            _moved = true;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The release that ends a drag must not count as a click, or letting go beside the picture
        // would close the preview.
        if (_moved)
            return;
        // The close button is tested on its own because a zoomed picture can lie under it. With no
        // picture, while loading or after a failure, imageRect() is empty and contains no point,
        // so a click anywhere closes.
        if (closeRect().contains(e->position().toPoint()) || !imageRect().contains(e->position()))
            if (auto *popup = ui::PopupWindowWidget::enclosing(this))
                popup->close();
    }

private:
    QString _path;
    QImage _image;
    bool _failed = false;
    double _scale = 1;
    QPointF _offset;
    QPointF _press;
    bool _moved = false;
};

// Runs until the popup is closed. Without an overlay for the context it ends before the preview
// widget is created, so nothing is left without an owner.
QCoro::Task<> fileManagerShowPreview(QWidget *context, QString path) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    if (!overlay)
        co_return;
    ui::PopupWindowWidget *popup = overlay->showPopup(new FileImagePreview(path), true);
    popup->setBarrierDismissible(true);
    ui::PopupClosed closed = popup->whenClosed();
    co_await closed;
}

// The list is taken by value and copied again into the builder, so the dialog does not depend on
// the card it was opened from. A reference with no source name, or an empty one, gets the fallback
// label.
QCoro::Task<> fileManagerShowReferences(QWidget *context, QList<FileReferenceType> references) {
    std::function<QWidget *()> build = [references]() -> QWidget * {
        auto *list = new QWidget;
        list->setFixedWidth(400);
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        for (const FileReferenceType &r : references) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            auto *chip = new SettingsTintBox(SettingsInk::primary(), 0.14, 0, 6);
            auto *chipRow = new QHBoxLayout(chip);
            chipRow->setContentsMargins(8, 2, 8, 2);
            chipRow->addWidget(settingsText(FileManagementController::getReferenceTypeName(r.type), 11, 500, SettingsInk::primary()));
            row->addWidget(chip);
            row->addWidget(settingsText(r.sourceName && !r.sourceName->isEmpty() ? *r.sourceName : QStringLiteral("未命名"), 13, 400,
                                        SettingsInk::text()),
                           1);
            column->addLayout(row);
        }
        // The button is created without a handler because the handler needs the button itself:
        // closeDesktopDialog() is given the button as its context. The handler is attached once
        // the pointer exists.
        auto *close = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("关闭")}, nullptr);
        QPointer<DesktopButton> guard(close);
        close->setOnPressed([guard] {
            if (guard)
                closeDesktopDialog(guard);
        });
        DesktopDialogFrameSettings f;
        f.title = QStringLiteral("关联来源");
        f.content = list;
        f.actions = {close};
        f.width = 448;
        f.scrollable = true;
        f.maxHeight = 420;
        auto *frame = new DesktopDialogFrame(f);
        frame->setObjectName(QStringLiteral("FileReferencesDialog"));
        return frame;
    };
    co_await showDesktopDialog(context, build, true);
}

} // namespace

// The scan menu: one entry, "扫描本地文件".
QCoro::Task<> fileManagerChooseScan(QPointer<FileManagementController> controller, QPointer<FileManagementView> view) {
    const QList<DesktopPopupMenuEntry> entries{desktopPopupMenuItem(QStringLiteral("monitor"), QStringLiteral("扫描本地文件"),
                                                                    QStringLiteral("local"), {.context = currentDesktopTheme()})};
    // The view is used right away, so the caller must pass a live one; the scan button's handler
    // checks this. The menu opens 4 pixels below the button's lower left corner.
    const QPoint at = view->scanButton()->mapToGlobal(QPoint(0, view->scanButton()->height() + 4));
    const QVariant chosen = co_await showDesktopMenu(view, entries, DesktopMenuPosition::at(view, at));
    // The controller can go while the menu is open, hence the second check. A menu closed without
    // a choice gives a value that does not match the entry, and no scan starts.
    if (controller && chosen.toString() == u"local")
        co_await controller->startLocalScan();
}

// ---- grid

FileManagerGrid::FileManagerGrid(FileManagementController *controller, QWidget *parent)
    : QAbstractScrollArea(parent), _controller(controller) {
    setObjectName(QStringLiteral("FileManagerGrid"));
    makeTransparentScrollArea(this);
    makeThinScrollBars(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events arrive just while a button is held, and the file name tooltip
    // would not follow the pointer.
    viewport()->setMouseTracking(true);
    // The keyboard has a current card: the arrows move it, Space or Enter opens its menu.
    setFocusPolicy(Qt::StrongFocus);
    // The cards are not child widgets: their places are computed from the scroll value at paint
    // time, so each scroll step needs a repaint of the viewport. The same holds for a theme
    // change, as the colours are read while painting.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, viewport(), qOverload<>(&QWidget::update));
}

void FileManagerGrid::setSections(QList<Section> sections) {
    // The current card stays; when it went (deleted, another tab), the card now in its place.
    const QList<std::pair<int, int>> before = cardOrder();
    // The old place must be found before the sections are replaced, since the search reads the
    // cards through them.
    const qsizetype was = indexOfCurrent(before);
    _sections = std::move(sections);
    // Has to follow the change of sections directly: cardRect() and paintEvent() look up the
    // layout by section number and rely on one entry for each section.
    relayout();
    const QList<std::pair<int, int>> now = cardOrder();
    // The old place is limited to the new last card. If card 3 of 0 to 4 went, the card that
    // followed it is now 3 and becomes current; if the last one, 4, went, the choice falls to 3.
    // With no cards left the current card is cleared.
    if (!_current.isEmpty() && indexOfCurrent(now) < 0)
        _current = now.isEmpty() || was < 0 ? QString() : cardAtPlace(now[std::min(was, now.size() - 1)]).file.uuid;
    viewport()->update();
}

// Lists the cards in reading order as (section, index) pairs, so that the keyboard can step across
// date headings as if there were one row of cards. The pairs hold until the sections are replaced.
QList<std::pair<int, int>> FileManagerGrid::cardOrder() const {
    QList<std::pair<int, int>> out;
    for (int s = 0; s < _sections.size(); ++s)
        for (int i = 0; i < _sections.at(s).cards.size(); ++i)
            out.append({s, i});
    return out;
}

// The current card is remembered by its uuid and not by its place, so it is found again after the
// files have been regrouped. The result is a place in the given order, or -1 when there is none.
qsizetype FileManagerGrid::indexOfCurrent(const QList<std::pair<int, int>> &order) const {
    if (_current.isEmpty())
        return -1;
    for (qsizetype i = 0; i < order.size(); ++i)
        if (cardAtPlace(order[i]).file.uuid == _current)
            return i;
    return -1;
}

void FileManagerGrid::setCurrentCard(const QString &uuid) {
    _current = uuid;
    // Scrolled so that the card shows whole.
    for (const auto &at : cardOrder())
        if (cardAtPlace(at).file.uuid == uuid) {
            // The rectangle is in viewport coordinates, so its distance from the edge is also the
            // distance to scroll, with one gap kept free. With the bar at 200 and the card's top
            // at -50 the bar goes to 138, which puts the top at 12. The scroll bar itself keeps
            // the value within its range.
            const QRect r = cardRect(at.first, at.second);
            QScrollBar *bar = verticalScrollBar();
            if (r.top() < kFileGridGap)
                bar->setValue(bar->value() + r.top() - kFileGridGap);
            else if (r.bottom() > viewport()->height() - kFileGridGap)
                bar->setValue(bar->value() + r.bottom() - viewport()->height() + kFileGridGap);
        }
    viewport()->update();
}

void FileManagerGrid::keyPressEvent(QKeyEvent *event) {
    const QList<std::pair<int, int>> order = cardOrder();
    // The keypad flag is ignored, so arrows and Enter on the number pad work too. Any other
    // modifier passes the key on to the base class, leaving shortcuts alone.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (order.isEmpty() || !plain) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // With no current card the first one serves as the starting point. The order is known not to
    // be empty here, so the index is valid.
    const qsizetype at = std::max<qsizetype>(0, indexOfCurrent(order));
    const QRect from = cardRect(order[at].first, order[at].second);
    qsizetype to = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        to = std::max<qsizetype>(0, at - 1);
        break;
    case Qt::Key_Right:
        to = std::min(order.size() - 1, at + 1);
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = order.size() - 1;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The nearest row above or below (across the date headings), the card closest in x.
        const bool down = event->key() == Qt::Key_Down;
        // Cards of one row share the same top, so a row is identified by that number: going down,
        // the smallest top below the current one. On the last row nothing is found, the second
        // loop does not run and the current card stays.
        std::optional<int> row;
        for (const auto &c : order) {
            const int top = cardRect(c.first, c.second).top();
            if ((down ? top > from.top() : top < from.top()) && (!row || (down ? top < *row : top > *row)))
                row = top;
        }
        to = at;
        int best = -1;
        for (qsizetype i = 0; row && i < order.size(); ++i) {
            const QRect r = cardRect(order[i].first, order[i].second);
            const int distance = std::abs(r.center().x() - from.center().x());
            // On equal distance the earlier card wins, as the comparison is strict. Going down
            // from the third column to a row of two cards chooses the second of them.
            if (r.top() == *row && (best < 0 || distance < best)) {
                best = distance;
                to = i;
            }
        }
        break;
    }
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        // Holding the key down sends repeats, and each would open another menu. They are accepted
        // but do nothing.
        if (!event->isAutoRepeat()) {
            setCurrentCard(cardAtPlace(order[at]).file.uuid);
            const QRect r = cardRect(order[at].first, order[at].second);
            fireAndForget(openMenu(cardAtPlace(order[at]), menuRect(r).bottomLeft()));
        }
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    setCurrentCard(cardAtPlace(order[to]).file.uuid);
}

void FileManagerGrid::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    const QList<std::pair<int, int>> order = cardOrder();
    // Arriving by keyboard must show where the arrows will start from, so the first card becomes
    // current if there is none. A card that is still listed keeps its role.
    if (indexOfCurrent(order) < 0 && !order.isEmpty())
        _current = cardAtPlace(order.first()).file.uuid;
    viewport()->update();
}

void FileManagerGrid::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    // paintEvent() draws the ring around the current card just while the grid has focus, so losing
    // focus needs a repaint to remove it.
    viewport()->update();
}

int FileManagerGrid::cardCount() const {
    int n = 0;
    for (const Section &s : _sections)
        n += int(s.cards.size());
    return n;
}

// One gap is added to the inner width because n cards have n - 1 gaps between them. A viewport 490
// wide gives (474 + 12) / 162 = 3 columns, and 489 gives 2.
int FileManagerGrid::columns() const {
    // Three columns; a dialog too narrow for cards of 150 takes fewer.
    const double inner = viewport()->width() - 2.0 * kFileGridMargin;
    return std::clamp(int((inner + kFileGridGap) / (150 + kFileGridGap)), 1, 3);
}

// The cards share the width left after margins and gaps, at a ratio of 4 to 3. A viewport 520 wide
// has three columns of (520 - 16 - 24) / 3 = 160, so cards are 160 x 120. The lower limit of 40
// keeps the size positive in a very narrow viewport.
QSizeF FileManagerGrid::cardSize() const {
    const int n = columns();
    const double w = (viewport()->width() - 2.0 * kFileGridMargin - (n - 1) * double(kFileGridGap)) / n;
    return QSizeF(std::max(40.0, w), std::max(40.0, w) * 3 / 4);
}

// Computes where each section starts, in content coordinates without the scroll offset. Four cards
// of 160 x 120 in three columns need 2 rows, so the section is 30 + 240 + 12 = 282 high. Starting
// at 8, its cards begin at 38 and the next section at 8 + 282 + 25 = 315.
void FileManagerGrid::relayout() {
    _layout.clear();
    const QSizeF card = cardSize();
    int y = kFileGridMargin;
    for (int i = 0; i < _sections.size(); ++i) {
        Layout l;
        l.y = y;
        l.top = y + kFileHeading;
        const int rows = int((_sections.at(i).cards.size() + columns() - 1) / columns());
        l.height = kFileHeading + int(std::ceil(rows * card.height() + std::max(0, rows - 1) * kFileGridGap));
        _layout << l;
        y += l.height + (i + 1 < _sections.size() ? 2 * kFileGridGap + 1 : 0);
    }
    _contentHeight = y + kFileGridMargin;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setRange(0, std::max(0, _contentHeight - viewport()->height()));
}

void FileManagerGrid::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // Column count and card size follow the viewport's width, so the stored section heights and
    // the scroll range are out of date after a resize.
    relayout();
}

// Gives the card's place in the viewport, scroll offset included, or an empty rectangle for a
// section or index out of range. With three columns of 160 x 120 cards, index 4 of the first
// section is row 1, column 1, at x = 8 + 172 = 180 and y = 38 + 132 = 170 when not scrolled.
QRect FileManagerGrid::cardRect(int section, int index) const {
    if (section < 0 || section >= _layout.size() || index < 0 || index >= _sections.at(section).cards.size())
        return {};
    const QSizeF card = cardSize();
    const int row = index / columns(), col = index % columns();
    const double x = kFileGridMargin + col * (card.width() + kFileGridGap);
    const double y = _layout.at(section).top + row * (card.height() + kFileGridGap) - verticalScrollBar()->value();
    return QRectF(x, y, card.width(), card.height()).toRect();
}

QRect FileManagerGrid::badgeRect(const QRect &card) { return QRect(card.left() + 6, card.top() + 6, 72, 22); }
// QRect::right() is the last pixel inside the rectangle, one less than left plus width, hence the
// + 1. For a card from x = 0 with width 160 the button starts at 128 and leaves 6 pixels free on
// the right.
QRect FileManagerGrid::menuRect(const QRect &card) { return QRect(card.right() - 6 - 26 + 1, card.top() + 6, 26, 26); }
QRect FileManagerGrid::previewRect(const QRect &card) { return card.adjusted(0, 0, 0, -kFileNameLine); }

// Tests the same rectangles that are painted, so headings, gaps and margins belong to no card. The
// returned pair is an index into the current sections and must not be kept after they change.
std::optional<std::pair<int, int>> FileManagerGrid::cardAt(const QPoint &pos) const {
    for (int s = 0; s < _sections.size(); ++s)
        for (int i = 0; i < _sections.at(s).cards.size(); ++i)
            if (cardRect(s, i).contains(pos))
                return std::make_pair(s, i);
    return std::nullopt;
}

// Called from painting, so it has to be cheap and start no second load for a file. A uuid is in
// one of three states: loaded, pending or failed; a failed one is not tried again by this grid.
void FileManagerGrid::requestThumbnail(const ZorvFileInfo &file, const QSize &box) {
    if (_thumbs.contains(file.uuid) || _pendingThumbs.contains(file.uuid) || _failedThumbs.contains(file.uuid))
        return;
    // The asset folders are read asynchronously. Until they are there the file is not marked in
    // any way, so a later paint asks again.
    if (!_controller || !_controller->assetFolders)
        return;
    const std::optional<QString> path = _controller->assetFolders->confine(file.path.value_or(QString()));
    if (!path) {
        _failedThumbs.insert(file.uuid);
        return;
    }
    // Marked before the load starts, because loadThumbnail() removes the mark when it is done. If
    // the load ended at once, a mark set afterwards would stay behind.
    _pendingThumbs.insert(file.uuid);
    fireAndForget(loadThumbnail(this, file.uuid, *path, box));
}

// The arguments are held by value in the coroutine, and the grid through a QPointer, since the
// dialog may close during the load. The final repaint is what brings the picture, or the failure
// icon, onto the card.
QCoro::Task<> FileManagerGrid::loadThumbnail(QPointer<FileManagerGrid> grid, QString uuid, QString file, QSize size) {
    QImage image = co_await SettingsThumbnails::load(file, size);
    if (!grid)
        co_return;
    grid->_pendingThumbs.remove(uuid);
    if (image.isNull())
        grid->_failedThumbs.insert(uuid);
    else
        grid->_thumbs.insert(uuid, image);
    grid->viewport()->update();
}

void FileManagerGrid::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int scroll = verticalScrollBar()->value();
    const int bottom = viewport()->height();
    _painted = 0;
    for (int s = 0; s < _sections.size(); ++s) {
        const Layout &l = _layout.at(s);
        // Sections and cards outside the viewport are skipped. As thumbnails are requested while a
        // card is painted, this also means that pictures are loaded just for cards that have come
        // into view.
        if (l.y - scroll > bottom || l.y + l.height - scroll < 0)
            continue;
        p.setFont(fileManagerFont(font(), 14, QFont::DemiBold));
        p.setPen(DesktopLayoutTokens::textColor(t));
        p.drawText(QRect(kFileGridMargin, l.y - scroll, viewport()->width(), kFileHeading - 6), Qt::AlignLeft | Qt::AlignVCenter,
                   _sections.at(s).key);
        for (int i = 0; i < _sections.at(s).cards.size(); ++i) {
            const QRect r = cardRect(s, i);
            if (r.bottom() < 0 || r.top() > bottom)
                continue;
            paintCard(p, r, _sections.at(s).cards.at(i));
            ++_painted;
            if (hasFocus() && _sections.at(s).cards.at(i).file.uuid == _current) {
                // The pen is 2 wide and drawn half to each side of its path, so moving the path in
                // by 1 keeps the ring within the card.
                p.setPen(QPen(DesktopLayoutTokens::primaryColor(t), 2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 10, 10);
            }
        }
        // The line lies in the 25 pixels that relayout() leaves between two sections: a gap of 12,
        // the line of 1 and another 12. The last section has neither line nor extra space.
        if (s + 1 < _sections.size())
            p.fillRect(QRectF(kFileGridMargin, l.y + l.height + kFileGridGap - scroll, viewport()->width() - 2 * kFileGridMargin, 1),
                       DesktopLayoutTokens::neutralLineColor(t, 0.3 * 0.4));
    }
}

void FileManagerGrid::paintCard(QPainter &p, const QRect &r, const Card &card) {
    const DesktopTheme &t = currentDesktopTheme();
    const ZorvFileInfo &file = card.file;
    const QString name = file.name.value_or(QString());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(r), 10, 10);
    // Elevation 1: a soft line under the card.
    p.fillPath(shape.translated(0, 1), QColor(0, 0, 0, t.isDark() ? 60 : 22));
    p.fillPath(shape, DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
    p.save();
    p.setClipPath(shape);
    const QRect upper = previewRect(r);
    const QColor type = FileManagementController::getFileColor(name);
    if (FileManagementController::isImage(file)) {
        // The box is asked for in device pixels so that the picture stays sharp on a scaled
        // screen. The picture made for the first paint is kept and drawn to fit when the card's
        // size changes later.
        const QSize box = (QSizeF(upper.size()) * devicePixelRatioF()).toSize();
        requestThumbnail(file, box);
        if (const auto it = _thumbs.constFind(file.uuid); it != _thumbs.constEnd()) {
            const QSizeF img = it->size();
            // The larger ratio fills the whole area and cuts off what hangs over. A 320 x 320
            // picture in an area of 160 x 94 is scaled by 0.5 to 160 x 160, centred, and loses 33
            // pixels above and below.
            const double scale = std::max(upper.width() / img.width(), upper.height() / img.height());
            const QSizeF drawn = img * scale;
            p.save();
            // Intersecting keeps the card's rounded clip in force; replacing it would let the
            // picture cover the rounded corners.
            p.setClipRect(upper, Qt::IntersectClip);
            p.drawImage(QRectF(upper.center().x() - drawn.width() / 2, upper.center().y() - drawn.height() / 2, drawn.width(), drawn.height()),
                        *it);
            p.restore();
        } else {
            p.fillRect(upper, QColor(0xFFEEEEEE));
            const bool failed = _failedThumbs.contains(file.uuid);
            LucideIconRenderer::paint(p, QRectF(upper.center().x() - 20, upper.center().y() - 20, 40, 40),
                                      LucideIconRequest{failed ? QStringLiteral("image-off") : QStringLiteral("image"), 40, QColor(0xFFBDBDBD)});
        }
    } else {
        QLinearGradient g(upper.topLeft(), upper.bottomRight());
        g.setColorAt(0, colorAtAlpha(type, 0.12));
        g.setColorAt(1, colorAtAlpha(type, 0.05));
        p.fillRect(upper, g);
        LucideIconRenderer::paint(p, QRectF(upper.center().x() - 24, upper.center().y() - 24, 48, 48),
                                  LucideIconRequest{FileManagementController::getFileIcon(name), 48, type});
    }
    QLinearGradient shade(upper.topLeft(), upper.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 128));
    p.fillRect(upper, shade);
    // Badge, menu button and size.
    const QFont badgeFont = fileManagerFont(font(), 11, QFont::DemiBold);
    p.setFont(badgeFont);
    const QString badgeText = card.referenced ? QString::number(card.references.size()) : QStringLiteral("未关联");
    // Padding 8, icon 12, space 4, the text, padding 8. The text therefore starts at 24 in the
    // drawing below.
    const int badgeWidth = 8 + 12 + 4 + QFontMetrics(badgeFont).horizontalAdvance(badgeText) + 8;
    const QRectF badge(r.left() + 6, r.top() + 6, badgeWidth, 22);
    fileManagerPill(p, badge, card.referenced ? QColor(76, 175, 80, 230) : QColor(255, 152, 0, 230), 10);
    LucideIconRenderer::paint(p, QRectF(badge.left() + 8, badge.center().y() - 6, 12, 12),
                              LucideIconRequest{card.referenced ? QStringLiteral("link") : QStringLiteral("unlink"), 12, QColor(Qt::white)});
    p.setPen(Qt::white);
    p.drawText(QRectF(badge.left() + 24, badge.top(), badgeWidth - 28, badge.height()), Qt::AlignLeft | Qt::AlignVCenter, badgeText);
    const QRectF menu = menuRect(r);
    fileManagerPill(p, menu, QColor(0, 0, 0, 138), 6);
    LucideIconRenderer::paint(p, menu.adjusted(5, 5, -5, -5), LucideIconRequest{QStringLiteral("ellipsis-vertical"), 16, QColor(Qt::white)});
    const QString size = FileManagementController::formatFileSize(file.size);
    const QFont sizeFont = fileManagerFont(font(), 11, QFont::DemiBold);
    p.setFont(sizeFont);
    const int sizeWidth = QFontMetrics(sizeFont).horizontalAdvance(size) + 12;
    const QRectF sizeRect(upper.right() - 6 - sizeWidth + 1, upper.bottom() - 6 - 20 + 1, sizeWidth, 20);
    fileManagerPill(p, sizeRect, QColor(0, 0, 0, 153), 6);
    p.setPen(Qt::white);
    p.drawText(sizeRect, Qt::AlignCenter, size);
    // The name line.
    const QFont nameFont = fileManagerFont(font(), 12, QFont::Medium);
    p.setFont(nameFont);
    p.setPen(DesktopLayoutTokens::textColor(t));
    const QRect nameRect(r.left() + 8, upper.bottom() + 1, r.width() - 16, kFileNameLine);
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, nameRect.width()));
    p.restore();
    QPainterPath border;
    border.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(card.referenced ? DesktopLayoutTokens::neutralLineColor(t, 0.1) : QColor(255, 152, 0, 77), 1));
    p.drawPath(border);
}

// Decides which entries a card's menu has, in the order shown. Opening the folder and downloading
// exclude each other: a file with a local path gets the first, one without gets the second, as
// does every file when there is no controller. Deleting is offered just for unreferenced files.
QCoro::Task<QStringList> FileManagerGrid::menuValues(Card card) {
    QPointer<FileManagerGrid> self(this);
    QStringList values;
    if (FileManagementController::isImage(card.file))
        values << QStringLiteral("preview");
    if (card.referenced)
        values << QStringLiteral("references");
    bool present = false;
    if (_controller) {
        QPointer<FileManagementController> c(_controller);
        const std::optional<QString> where = co_await c->localPath(card.file);
        present = where.has_value();
    }
    // After the wait just the copied card and local values are used, so this part does not need
    // the grid to be still there.
    values << (present ? QStringLiteral("open_path") : QStringLiteral("download"));
    if (!card.referenced)
        values << QStringLiteral("delete");
    co_return values;
}

// Waits twice, first for the local path lookup behind menuValues(), then for the choice, and the
// grid may be destroyed during either. The card is a copy, so the action still applies to the file
// the menu was opened for even if the sections were replaced meanwhile. An invalid choice means
// that none was made.
QCoro::Task<> FileManagerGrid::openMenu(Card card, QPoint at) {
    QPointer<FileManagerGrid> self(this);
    const QStringList values = co_await menuValues(card);
    if (!self)
        co_return;
    const DesktopTheme theme = currentDesktopTheme();
    QList<DesktopPopupMenuEntry> entries;
    for (const QString &v : values) {
        if (v == u"preview")
            entries << desktopPopupMenuItem(QStringLiteral("lock-open"), QStringLiteral("预览图片"), v, {.context = theme});
        else if (v == u"references")
            entries << desktopPopupMenuItem(QStringLiteral("link"), QStringLiteral("关联来源"), v, {.context = theme});
        else if (v == u"open_path")
            entries << desktopPopupMenuItem(QStringLiteral("folder-open"), QStringLiteral("打开文件路径"), v, {.context = theme});
        else if (v == u"download")
            entries << desktopPopupMenuItem(QStringLiteral("cloud-download"), QStringLiteral("下载文件"), v, {.context = theme});
        else if (v == u"delete")
            entries << desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除文件"), v, {.context = theme, .danger = true});
    }
    const QVariant chosen = co_await showDesktopMenu(this, entries, DesktopMenuPosition::at(this, viewport()->mapToGlobal(at)));
    if (self && chosen.isValid())
        self->runAction(card, chosen.toString());
}

// The values are the strings built by menuValues(), and the two must be changed together; an
// unknown one does nothing. The tasks started here take their arguments by value, so the card need
// not outlive this call.
void FileManagerGrid::runAction(const Card &card, const QString &value) {
    if (!_controller)
        return;
    QWidget *context = window();
    if (value == u"preview") {
        // The path goes through confine() again before the file is opened, so a path it turns down
        // is not handed to the preview.
        const std::optional<QString> path =
            _controller->assetFolders ? _controller->assetFolders->confine(card.file.path.value_or(QString())) : std::nullopt;
        fireAndForget(fileManagerShowPreview(context, path.value_or(QString())));
    } else if (value == u"references") {
        fireAndForget(fileManagerShowReferences(context, card.references));
    } else if (value == u"open_path") {
        fireAndForget(_controller->openFilePath(card.file));
    } else if (value == u"download") {
        fireAndForget(_controller->downloadFile(card.file));
    } else if (value == u"delete") {
        fireAndForget(_controller->deleteFile(card.file.uuid, card.file.name.value_or(QString())));
    }
}

void FileManagerGrid::mouseMoveEvent(QMouseEvent *event) {
    const auto at = cardAt(event->position().toPoint());
    // The tooltip is changed just when the pointer enters another card or leaves them all, not on
    // every move within one.
    if (at != _hover) {
        _hover = at;
        if (at) {
            const Card &card = _sections.at(at->first).cards.at(at->second);
            viewport()->setToolTip(card.file.name.value_or(QString()));
        } else {
            viewport()->setToolTip(QString());
        }
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void FileManagerGrid::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const auto at = cardAt(pos);
    if (!at)
        return;
    // Copied because the action can lead to new sections, which would leave a reference into the
    // old ones dangling.
    const Card card = _sections.at(at->first).cards.at(at->second);
    const QRect r = cardRect(at->first, at->second);
    // The menu button and the badge lie on top of the preview area, so they are tested first. A
    // click on the badge of an unreferenced file ends there and does not open the picture.
    if (menuRect(r).contains(pos)) {
        fireAndForget(openMenu(card, menuRect(r).bottomLeft()));
    } else if (badgeRect(r).contains(pos)) {
        if (card.referenced)
            runAction(card, QStringLiteral("references"));
    } else if (previewRect(r).contains(pos) && FileManagementController::isImage(card.file)) {
        runAction(card, QStringLiteral("preview"));
    }
}

bool FileManagerGrid::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Half the angle delta in pixels: a usual notch of 120 scrolls by 60. Returning true keeps
        // the base class from handling the same event and scrolling a second time.
        verticalScrollBar()->setValue(verticalScrollBar()->value() - wheel->angleDelta().y() / 2);
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- dialog

FileManagementView::FileManagementView(FileManagementController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("FileManagementView"));
    fileManagementCurrent() = this;
}

FileManagementView *FileManagementView::current() { return fileManagementCurrent(); }

// The cast is valid because the constructor accepts no other kind of controller.
FileManagementController *FileManagementView::fileController() const { return static_cast<FileManagementController *>(controller()); }

QCoro::Task<> FileManagementView::show(QWidget *context) {
    std::function<QWidget *()> build = []() -> QWidget * {
        auto *controller = new FileManagementController;
        auto *view = new FileManagementView(controller);
        // The view needs the controller in its constructor, so the controller is created first and
        // becomes the view's child afterwards. From then on it is deleted with the view.
        controller->setParent(view);
        return view;
    };
    co_await showDesktopDialog(context, build, true);
}

void FileManagementView::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
    p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.1), 1));
    p.drawPath(path);
}

// Creates the widgets once; what depends on the controller's state is left blank and filled in by
// build(). The handlers hold QPointers, so one that fires after the view or controller has gone
// does nothing.
void FileManagementView::buildOnce() {
    FileManagementController *c = fileController();
    QPointer<FileManagementController> guard(c);
    QPointer<FileManagementView> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new SettingsIconTile(QStringLiteral("folder"), 40, 22, 8, SettingsInk::primary(), 0.12));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(settingsText(QStringLiteral("文件管理"), 18, 700, SettingsInk::text()));
    _count = settingsText(QString(), 12, 400, SettingsInk::muted());
    titles->addWidget(_count);
    header->addLayout(titles, 1);
    _scan = settingsIconButton(QStringLiteral("cloud-sync"), QStringLiteral("扫描文件"), [guard, self] {
        if (guard && self)
            fireAndForget(fileManagerChooseScan(guard, self));
    }, 20);
    header->addWidget(_scan);
    _pill = new SettingsTintBox(SettingsInk::primary(), 0.14, 0, 20);
    auto *pillRow = new QHBoxLayout(_pill);
    pillRow->setContentsMargins(12, 6, 14, 6);
    pillRow->setSpacing(8);
    pillRow->addWidget(settingsSpinner(14));
    _pillText = settingsText(QString(), 12, 500, SettingsInk::primary());
    pillRow->addWidget(_pillText);
    header->addWidget(_pill);
    header->addWidget(settingsIconButton(QStringLiteral("x"), QStringLiteral("关闭"), [self] {
        if (self)
            closeDesktopDialog(self);
    }, 20));
    column->addLayout(header);
    // Action bar.
    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    _referencedTab = settingsButton({.kind = SettingsButtonKind::outlined, .label = QStringLiteral("已关联文件")}, [guard] {
        if (guard)
            guard->selectTab(FileTab::referenced);
    });
    _unreferencedTab = settingsButton({.kind = SettingsButtonKind::outlined, .label = QStringLiteral("未关联文件")}, [guard] {
        if (guard)
            guard->selectTab(FileTab::unreferenced);
    });
    _deleteAll = settingsButton({.kind = SettingsButtonKind::dangerFilled, .icon = QStringLiteral("trash-2"), .label = QStringLiteral("清除未关联文件")},
                                [guard] {
                                    if (guard)
                                        fireAndForget(guard->deleteAllUnreferencedFiles());
                                });
    bar->addWidget(_referencedTab);
    bar->addWidget(_unreferencedTab);
    bar->addStretch(1);
    bar->addWidget(_deleteAll);
    column->addLayout(bar);
    // The list, or its empty state.
    _grid = new FileManagerGrid(c);
    // The grid and the empty state have the same stretch and take the same space; build() shows
    // one and hides the other.
    column->addWidget(_grid, 1);
    _empty = new QWidget;
    auto *empty = new QVBoxLayout(_empty);
    empty->setContentsMargins(0, 60, 0, 0);
    empty->setSpacing(10);
    empty->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    _emptyIcon = settingsIcon(QStringLiteral("folder-open"), 64, [](const DesktopTheme &t) {
        return colorAtAlpha(DesktopLayoutTokens::faintColor(t), 0.6);
    });
    empty->addWidget(_emptyIcon, 0, Qt::AlignHCenter);
    _emptyTitle = settingsText(QString(), 15, 600, SettingsInk::muted());
    _emptyTitle->setAlignment(Qt::AlignHCenter);
    empty->addWidget(_emptyTitle);
    _emptyHint = settingsText(QStringLiteral("请点击\"扫描本地\"按钮扫描文件"), 12, 400, SettingsInk::faint());
    _emptyHint->setAlignment(Qt::AlignHCenter);
    empty->addWidget(_emptyHint);
    column->addWidget(_empty, 1);
}

// Can run any number of times: the missing grid marks the first run, and later runs just bring
// texts, visibility and cards up to date. It ends in one of three states, recorded as none (no
// scan result), empty (no groups in this tab) or list.
void FileManagementView::build() {
    FileManagementController *c = fileController();
    if (!c)
        return;
    if (!_grid)
        buildOnce();
    _count->setVisible(c->spaceUsage.has_value());
    if (c->spaceUsage)
        _count->setText(QStringLiteral("共 ") + QString::number(c->spaceUsage->totalFileCount) + QStringLiteral(" 个文件"));
    // The scan button and the progress pill take turns in the header, so a second scan cannot be
    // started from here while one is running.
    _scan->setVisible(!c->isScanning);
    _pill->setVisible(c->isScanning);
    _pillText->setText(c->scanMessage.isEmpty() ? QStringLiteral("正在扫描...") : c->scanMessage);
    const bool referenced = c->currentTab == FileTab::referenced;
    for (DesktopButton *tab : {_referencedTab, _unreferencedTab}) {
        // True for the tab that matches the current one: on the unreferenced tab, the second
        // button gives false == false and is selected. The builder captures the value by copy, so
        // it has to be set anew on each build.
        const bool selected = (tab == _referencedTab) == referenced;
        tab->setStyleBuilder([selected](const DesktopTheme &t) {
            DesktopButtonStyle s = settingsButtonStyle(t, SettingsButtonKind::outlined);
            if (selected) {
                s.backgroundColor = stateColorAll(DesktopLayoutTokens::primarySoft(t, 0.18));
                s.borderColor = stateColorAll(DesktopLayoutTokens::primaryColor(t));
                s.foregroundColor = stateColorAll(DesktopLayoutTokens::primaryStrongColor(t));
            }
            return s;
        });
    }
    // The order of the tests matters: the scan result may be absent and is read just after that
    // has been checked.
    _deleteAll->setVisible(!referenced && c->scanResult && !c->scanResult->unreferencedFiles.isEmpty());
    _deleteAll->setEnabled(!c->isDeleting);
    if (!c->scanResult) {
        _state = QStringLiteral("none");
        _grid->hide();
        _empty->show();
        _emptyIcon->setName(QStringLiteral("folder-open"));
        _emptyTitle->setText(QStringLiteral("暂无文件数据"));
        _emptyHint->show();
        return;
    }
    // Both kinds of file become the same kind of card here. The referenced flag then decides the
    // card's badge, border and menu, and unreferenced cards carry an empty list of references.
    QList<FileManagerGrid::Section> sections;
    if (referenced) {
        const QMap<QString, QList<ReferencedFile>> groups = c->filteredReferencedFilesByDate();
        for (const QString &key : FileManagementController::getSortedDateGroups(groups.keys())) {
            FileManagerGrid::Section s{key, {}};
            for (const ReferencedFile &f : groups.value(key))
                s.cards << FileManagerGrid::Card{f.file, f.references, true};
            sections << s;
        }
    } else {
        const QMap<QString, QList<ZorvFileInfo>> groups = c->filteredUnreferencedFilesByDate();
        for (const QString &key : FileManagementController::getSortedDateGroups(groups.keys())) {
            FileManagerGrid::Section s{key, {}};
            for (const ZorvFileInfo &f : groups.value(key))
                s.cards << FileManagerGrid::Card{f, {}, false};
            sections << s;
        }
    }
    if (sections.isEmpty()) {
        _state = QStringLiteral("empty");
        _grid->hide();
        _empty->show();
        _emptyIcon->setName(QStringLiteral("search"));
        _emptyTitle->setText(referenced ? QStringLiteral("没有已关联的文件") : QStringLiteral("没有未关联的文件"));
        _emptyHint->hide();
        // Clears the hidden grid as well, so cards of the other tab or of deleted files do not
        // remain in it, and its current card is reset.
        _grid->setSections({});
        return;
    }
    _state = QStringLiteral("list");
    _empty->hide();
    _grid->show();
    _grid->setSections(std::move(sections));
}

} // namespace zorv
