#include "features/ai/ui/file_operations_popup/file_operations_trigger_button.h"
#include "moc_file_operations_trigger_button.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/file_operations_popup/file_operations_loader.h"
#include "features/ai/ui/shared/composer_action_chip.h"
#include "features/ai/ui/shared/composer_tray_chip.h"
#include "features/ai/ui/shared/composer_bottom_sheet.h"
#include "features/ai/ui/shared/composer_popup.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/desktop_menu_bar.h"
#include "kit/table/scheme_colors.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {
namespace {

constexpr int kFileTileHeight = 58;
constexpr int kFileTileErrorHeight = 74;

QFont fileOpsFont(const QFont &base, int px, bool bold = false) {
    QFont f = base;
    f.setPixelSize(scaledTextPixels(px));
    if (bold)
        f.setWeight(QFont::DemiBold);
    return f;
}

// A text control in the error colour ("清空记录").
class FileOpsLink : public QLabel {
public:
    FileOpsLink(const QString &text, std::function<void()> onTap) : QLabel(text), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("FileOperationsClear"));
        setCursor(Qt::PointingHandCursor);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, currentDesktopTheme().error);
        setPalette(p);
        setFont(fileOpsFont(font(), 12));
        makeKeyboardTappable(this, [this] { tap(); }, 4);
    }
    void tap() {
        if (_onTap) {
            const std::function<void()> onTap = _onTap;
            onTap();
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton)
            tap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

// ---- FileOperationTile ----

FileOperationTile::FileOperationTile(FileOperationItem item, QWidget *parent) : QWidget(parent), _item(std::move(item)) {
    setObjectName(QStringLiteral("FileOperationTile"));
    setCursor(Qt::PointingHandCursor);
    const bool error = !_item.success && _item.errorMessage && !_item.errorMessage->isEmpty();
    setFixedHeight(error ? kFileTileErrorHeight : kFileTileHeight);
    setToolTip(_item.path);
    makeKeyboardTappable(this, [this] { handleCopyPath(); }, 6);
}

QSize FileOperationTile::sizeHint() const { return QSize(440, height()); }

void FileOperationTile::handleCopyPath() {
    QApplication::clipboard()->setText(_item.path);
    showShellToast(this, QStringLiteral("已复制路径"));
}

void FileOperationTile::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        handleCopyPath();
}

void FileOperationTile::keyPressEvent(QKeyEvent *e) {
    // The arrows, Home and End move along the tiles; Tab goes on to the link under them.
    FileOperationsPopupPanel *panel = nullptr;
    for (QWidget *w = parentWidget(); w && !panel; w = w->parentWidget())
        panel = qobject_cast<FileOperationsPopupPanel *>(w);
    const QList<FileOperationTile *> all = panel ? panel->tiles() : QList<FileOperationTile *>();
    const qsizetype at = all.indexOf(this);
    qsizetype to = -1;
    if (at >= 0 && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        switch (e->key()) {
        case Qt::Key_Down:
            to = std::min(at + 1, all.size() - 1);
            break;
        case Qt::Key_Up:
            to = std::max<qsizetype>(at - 1, 0);
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = all.size() - 1;
            break;
        default:
            break;
        }
    }
    if (to < 0) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    all[to]->setFocus(Qt::TabFocusReason);
}

void FileOperationTile::focusInEvent(QFocusEvent *e) {
    QWidget::focusInEvent(e);
    // The tile the keyboard is on stays in the list's view, however small the card.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            scroll->ensureWidgetVisible(this, 0, 0);
            break;
        }
}

void FileOperationTile::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    const ColorScheme scheme = schemeOf(this);
    const QColor typeColor = _item.typeColor(scheme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(12, 10, 30, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(colorAtAlpha(typeColor, 0.14));
    p.drawRoundedRect(square, 7, 7);
    LucideIconRenderer::paint(p, square.adjusted(7, 7, -7, -7), {.name = _item.typeIcon(), .size = 16, .color = typeColor});

    // Right column: label pill, size, time (right-aligned).
    const QFont small = fileOpsFont(font(), 11);
    const QFontMetricsF sm(small);
    const QString label = _item.typeLabel();
    const QString size = _item.fileSizeText();
    const QString time = _item.relativeTime(QDateTime::currentDateTime());
    const double pillW = sm.horizontalAdvance(label) + 12;
    const double rightW = std::max({pillW, sm.horizontalAdvance(size), sm.horizontalAdvance(time)}) + 2;
    const double rightX = width() - 12 - rightW;
    const QRectF pill(width() - 12 - pillW, 9, pillW, 17);
    p.setBrush(colorAtAlpha(typeColor, 0.14));
    p.drawRoundedRect(pill, 8.5, 8.5);
    p.setFont(small);
    p.setPen(typeColor);
    p.drawText(pill, Qt::AlignCenter, label);
    p.setPen(DesktopLayoutTokens::neutralMutedColor(c));
    double y = 28;
    if (!size.isEmpty()) {
        p.drawText(QRectF(rightX, y, rightW, 14), Qt::AlignRight | Qt::AlignVCenter, size);
        y += 14;
    }
    p.drawText(QRectF(rightX, y, rightW, 14), Qt::AlignRight | Qt::AlignVCenter, time);

    // Middle: name, folder (monospace), error.
    const double left = 52, room = std::max(0.0, rightX - 8 - left);
    const QFont name = fileOpsFont(font(), 13, true);
    p.setFont(name);
    p.setPen(DesktopLayoutTokens::neutralTextColor(c));
    p.drawText(QRectF(left, 8, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(name).elidedText(_item.fileName(), Qt::ElideRight, room));
    double line = 28;
    const QString dir = _item.directory();
    if (!dir.isEmpty()) {
        const QFont mono = richtext::fixedPitchFont(11);
        p.setFont(mono);
        p.setPen(DesktopLayoutTokens::neutralMutedColor(c));
        p.drawText(QRectF(left, line, room, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(mono).elidedText(dir, Qt::ElideMiddle, room));
        line += 16;
    }
    if (!_item.success && _item.errorMessage && !_item.errorMessage->isEmpty()) {
        p.setFont(small);
        p.setPen(c.error);
        p.drawText(QRectF(left, line, room, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(*_item.errorMessage, Qt::ElideRight, room));
    }
}

// ---- FileOperationsPopupPanel ----

FileOperationsPopupPanel::FileOperationsPopupPanel(QList<FileOperationItem> entries, std::function<void()> onClear,
                                                   std::function<void()> onRefresh, QWidget *parent)
    : QWidget(parent), _entries(std::move(entries)), _onClear(std::move(onClear)), _onRefresh(std::move(onRefresh)) {
    setObjectName(QStringLiteral("FileOperationsPopupPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    header->setFixedHeight(48);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 0, 8, 0);
    row->setSpacing(8);
    const DesktopTheme &c = currentDesktopTheme();
    row->addWidget(new LucideIcon(QStringLiteral("file-plus"), 18, DesktopLayoutTokens::primaryColor(c)));
    auto *title = new QLabel(QStringLiteral("文件操作"));
    title->setFont(fileOpsFont(font(), 14, true));
    row->addWidget(title);
    _count = new QLabel;
    _count->setObjectName(QStringLiteral("FileOperationsCount"));
    _count->setFont(fileOpsFont(font(), 11));
    _count->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 1px 7px; }")
                              .arg(DesktopLayoutTokens::primarySoft(c, 0.14).name(QColor::HexArgb),
                                   DesktopLayoutTokens::primaryStrongColor(c).name(QColor::HexArgb)));
    row->addWidget(_count, 0, Qt::AlignVCenter);
    row->addStretch(1);
    std::function<void()> refresh = _onRefresh;
    auto *refreshButton = new DesktopButton({.icon = QStringLiteral("refresh-cw"),
                                             .tooltip = QStringLiteral("刷新"),
                                             .style = [](const DesktopTheme &t) {
                                                 DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                                 s.fixedSize = QSizeF(28, 28);
                                                 s.iconSize = 15;
                                                 return s;
                                             },
                                             .onPressed = [refresh] {
                                                 if (refresh)
                                                     refresh();
                                             },
                                             .iconSize = 15});
    _refresh = refreshButton;
    row->addWidget(refreshButton);
    column->addWidget(header);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(DesktopLayoutTokens::line(c).name(QColor::HexArgb)));
    column->addWidget(divider);
    _body = new QWidget(this);
    new QVBoxLayout(_body);
    _body->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_body, 1);
    rebuild();
    rebuildOnThemeChange(this, [this] { rebuild(); });
}

QString FileOperationsPopupPanel::countText() const {
    return _entries.isEmpty() ? QString() : QString::number(_entries.size()) + QStringLiteral("个文件");
}

void FileOperationsPopupPanel::setEntries(QList<FileOperationItem> entries) {
    _entries = std::move(entries);
    rebuild();
}

QList<FileOperationTile *> FileOperationsPopupPanel::tiles() const { return findChildren<FileOperationTile *>(); }

void FileOperationsPopupPanel::rebuild() {
    _count->setText(countText());
    _count->setVisible(!_entries.isEmpty());
    // The keyboard stays on the same file (else the tile in its place, else the link) while the
    // list is read again: a load follows every opening and every 30 s.
    QWidget *focused = QApplication::focusWidget();
    const bool focusInside = focused && _body->isAncestorOf(focused);
    QString focusedPath;
    int focusedIndex = -1;
    if (focusInside) {
        const QList<FileOperationTile *> before = tiles();
        for (int i = 0; i < before.size(); ++i)
            if (before[i] == focused || before[i]->isAncestorOf(focused)) {
                focusedPath = before[i]->item().path;
                focusedIndex = i;
            }
        // Off the old widgets before they go, so that hiding them moves it nowhere else.
        setFocus(Qt::OtherFocusReason);
    }
    clearComposerLayout(_body->layout());
    _clear = nullptr;
    const DesktopTheme &c = currentDesktopTheme();
    auto *layout = static_cast<QVBoxLayout *>(_body->layout());
    if (_entries.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("FileOperationsEmpty"));
        auto *col = new QVBoxLayout(empty);
        col->setContentsMargins(16, 28, 16, 28);
        col->addWidget(new LucideIcon(QStringLiteral("folder-open"), 32, DesktopLayoutTokens::neutralFaintColor(c)), 0, Qt::AlignHCenter);
        auto *text = new QLabel(QStringLiteral("暂无文件操作记录"));
        text->setAlignment(Qt::AlignCenter);
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralMutedColor(c));
        text->setPalette(pal);
        col->addWidget(text);
        layout->addWidget(empty);
        return;
    }
    auto *scroll = newComposerScrollArea();
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    int listHeight = 0;
    for (int i = 0; i < _entries.size(); ++i) {
        if (i > 0) {
            auto *line = new QWidget;
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(DesktopLayoutTokens::line(c, 0.05).name(QColor::HexArgb)));
            rows->addWidget(line);
            listHeight += 1;
        }
        auto *tile = new FileOperationTile(_entries[i]);
        // The popup opens with the keyboard on the newest file.
        tile->setProperty("zorvInitialFocus", i == 0);
        rows->addWidget(tile);
        listHeight += tile->height();
    }
    scroll->setWidget(list);
    // The list grows with its tiles up to the card's height and shrinks with a small card, so
    // the link under it stays in the card.
    scroll->setMinimumHeight(std::min(listHeight, 48));
    scroll->setMaximumHeight(listHeight);
    layout->addWidget(scroll, 1);
    auto *linkRow = new QHBoxLayout;
    linkRow->setContentsMargins(12, 6, 14, 0);
    linkRow->addStretch(1);
    std::function<void()> clear = _onClear;
    auto *link = new FileOpsLink(QStringLiteral("清空记录"), [clear] {
        if (clear)
            clear();
    });
    _clear = link;
    linkRow->addWidget(link);
    layout->addLayout(linkRow);
    if (!focusInside)
        return;
    const QList<FileOperationTile *> now = tiles();
    QWidget *target = nullptr;
    for (FileOperationTile *t : now)
        if (!target && !focusedPath.isEmpty() && t->item().path == focusedPath)
            target = t;
    if (!target && focusedIndex >= 0 && !now.isEmpty())
        target = now[std::min<qsizetype>(focusedIndex, now.size() - 1)];
    if (!target)
        target = link;
    target->setFocus(Qt::OtherFocusReason);
}

void FileOperationsPopupPanel::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    const PopupMenuShape shape = DesktopLayoutTokens::popupMenuShape(c);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(shape.sideColor, shape.sideWidth));
    p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(c));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), shape.radius, shape.radius);
}

// ---- FileOperationsTriggerButton ----

FileOperationsTriggerButton::FileOperationsTriggerButton(QString employeeId, QWidget *parent)
    : QWidget(parent), _loader(std::make_unique<FileOperationsLoader>(std::move(employeeId))), _clock(pilot::AgentClock::system()) {
    setObjectName(QStringLiteral("FileOperationsTriggerButton"));
    QPointer<FileOperationsTriggerButton> self(this);
    _face = std::make_unique<ComposerTrayChip>(
        this, ComposerActionChip::Settings{.icon = QStringLiteral("file-plus"), .label = QStringLiteral("文件"), .tooltip = QStringLiteral("文件操作")},
        [self] {
            if (self)
                self->showPopup();
        });
    _chip = _face->chip();
    connect(_loader.get(), &FileOperationsLoader::changed, this, [this] { sync(); });
    fireAndForget(_loader->load());
}

FileOperationsTriggerButton::~FileOperationsTriggerButton() { closePopup(); }

void FileOperationsTriggerButton::setEmployeeId(const QString &employeeId) { _loader->setEmployeeId(employeeId); }

void FileOperationsTriggerButton::setClock(std::shared_ptr<pilot::AgentClock> clock) { _clock = std::move(clock); }

double FileOperationsTriggerButton::calculatePanelWidth(double x, double windowWidth) {
    return std::clamp(windowWidth - x - 16, 280.0, 480.0);
}

FileOperationsPopupPanel *FileOperationsTriggerButton::popupPanel() const {
    return _popup && _popup->isOpen() ? _panel.data() : nullptr;
}

void FileOperationsTriggerButton::sync() {
    const QList<FileOperationItem> &entries = _loader->entries();
    const QString summary = fileOperationSummary(entries);
    _face->setBadge(!summary.isEmpty() ? summary : entries.isEmpty() ? QString() : QString::number(entries.size()), !summary.isEmpty());
    adjustSize();
    if (_panel)
        _panel->setEntries(entries);
}

void FileOperationsTriggerButton::showPopup() {
    closePopup();
    fireAndForget(_loader->load());
    QWidget *win = window();
    QPointer<FileOperationsTriggerButton> self(this);
    auto *panel = new FileOperationsPopupPanel(
        _loader->entries(),
        [self] {
            if (self)
                fireAndForget(self->_loader->clear());
        },
        [self] {
            if (self)
                fireAndForget(self->_loader->load());
        });
    _panel = panel;
    ComposerPopupPlacement placement;
    placement.size = [self, panel](QSizeF layer) {
        if (!self)
            return QSizeF(280, 200);
        const QPointF at = QPointF(self->_chip->mapTo(self->window(), QPoint(0, 0)));
        const double width = calculatePanelWidth(at.x(), layer.width());
        double height = std::min(layer.height() / 2, double(panel->sizeHint().height()));
        // Its bottom stays 4 px above the chip while there is room for a useful card there.
        if (at.y() - 8 >= 120)
            height = std::min(height, at.y() - 8);
        return QSizeF(width, std::max(120.0, height));
    };
    placement.bottomLeft = [self](QSizeF, QSizeF) {
        if (!self)
            return QPointF(8, 8);
        const QPointF at = QPointF(self->_chip->mapTo(self->window(), QPoint(0, 0)));
        return QPointF(at.x(), at.y() - 4);
    };
    _popup = showComposerPopup(win, panel, placement);
    _poll = _clock->startTimer(pollInterval, true, [self] {
        if (self)
            fireAndForget(self->_loader->load());
    });
    if (_popup)
        connect(_popup, &ui::PopupWindowWidget::closed, this, [this] { _poll.reset(); });
}

void FileOperationsTriggerButton::closePopup() {
    _poll.reset();
    if (_popup)
        _popup->close();
    _popup = nullptr;
    _panel = nullptr;
}

} // namespace zorv
