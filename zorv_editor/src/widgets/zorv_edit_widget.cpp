#include "zorv_editor/widgets/zorv_edit_widget.h"

#include "zorv_editor/editor/block/table_block.h"
#include "zorv_editor/widgets/block/table_views.h"
#include "zorv_editor/widgets/block_float_views.h"
#include "zorv_editor/widgets/edit_float_tool_card.h"

#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/edit_scroll_physics.h"
#include "zorv_editor/editor/utils/hotkey_utils.h"
#include "zorv_editor/editor/utils/link_utils.h"
#include "zorv_editor/widgets/edit_dialogs.h"
#include "zorv_editor/widgets/menu_utils.h"
#include "zorv_editor/widgets/popup/slash_menu_view.h"
#include "zorv_ui/popup_overlay.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorv_ui/text_scale.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zorv::editor {
namespace {

constexpr double kWheelStep = 48; // logical pixels per wheel notch
const QColor kDragOverShade = QColor::fromRgba(0x33000000);
const QColor kTextLengthColor = QColor::fromRgba(0xFF9E9E9E);

// The card over a hovered link: "打开", "复制", "编辑" on a dark strip.
class EditLinkCard : public QWidget {
public:
    EditLinkCard(YsEditController *controller, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("EditLinkCard"));
        setAttribute(Qt::WA_StyledBackground, false);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(int(LinkUtils::kCardWidth), int(LinkUtils::kCardHeight));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        const struct {
            const char *label;
            const char *name;
            std::function<void()> act;
        } buttons[] = {
            {"打开", "EditLinkOpen", [controller] { LinkUtils::openHoverLink(*controller); }},
            {"复制", "EditLinkCopy", [controller] { LinkUtils::copyHoverLink(*controller); }},
            {"编辑", "EditLinkEdit", [controller] { LinkUtils::editHoverLink(*controller); }},
        };
        for (const auto &b : buttons) {
            auto *button = new QPushButton(QString::fromUtf8(b.label), this);
            button->setObjectName(QString::fromLatin1(b.name));
            button->setFixedSize(50, 30);
            button->setFlat(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; background: transparent; }"));
            auto act = b.act;
            // Queued: the action may take the card away.
            QObject::connect(button, &QPushButton::clicked, this, [this, act] { QTimer::singleShot(0, this, act); });
            row->addWidget(button);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(0x9B000000));
    }
};

EditPointerEvent pointerFrom(PointerKind kind, QPointF position, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    EditPointerEvent e;
    e.kind = kind;
    e.localPosition = position;
    e.buttons = int(buttons & (Qt::LeftButton | Qt::RightButton));
    e.modifiers = modifiers;
    return e;
}

bool mimeOffersDrop(const QMimeData *mime) { return mime && (mime->hasUrls() || mime->hasText() || mime->hasHtml()); }

} // namespace

EditContentWidget::EditContentWidget(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EditContentWidget"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

ZorvEditWidget::ZorvEditWidget(YsEditController *controller, EditTheme theme, std::optional<QString> text, QWidget *parent)
    : QAbstractScrollArea(parent), _controller(controller), _theme(std::move(theme)), _text(std::move(text)) {
    setObjectName(QStringLiteral("ZorvEditWidget"));
    setViewport(new EditContentWidget);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    if (_controller->editable)
        viewport()->setCursor(Qt::IBeamCursor);
    // The scroll bar lies over the content's right edge, shown only while the document scrolls,
    // so its strip takes the pointer only then.
    _bar = new QScrollBar(Qt::Vertical, this);
    _bar->setObjectName(QStringLiteral("ZorvEditScrollBar"));
    _bar->setCursor(Qt::ArrowCursor);
    // Its strip takes no context menu: neither the editor's nor the toolkit's modal one.
    _bar->setContextMenuPolicy(Qt::PreventContextMenu);
    _bar->hide();
    connect(_bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (std::lround(_controller->scrollOffset()) == value)
            return;
        _controller->scrollVertical(value - _controller->scrollOffset());
        requestRebuild();
    });
    ViewContext context;
    context.devicePixelRatio = devicePixelRatioF();
    context.theme = _theme;
    context.host = this;
    _lastTextStyle = _theme.textStyle;
    _controller->onWidgetInitState(context);
    _slashMenu = new SlashMenuView(_controller->slashTool(), viewport(), this);
    _controller->relayout();
    QMetaObject::invokeMethod(this, [this] { Q_EMIT contentRead(); }, Qt::QueuedConnection);
}

ZorvEditWidget::~ZorvEditWidget() {
    delete _slashMenu; // the menu goes first, while the controller is still this view's
    _slashMenu = nullptr;
    for (const QPointer<ui::PopupWindowWidget> &popup : _popups)
        if (popup)
            popup->close();
    _controller->onWidgetDispose();
    if (_controller->viewContext.host == this)
        _controller->viewContext.host = nullptr;
}

EditContentWidget *ZorvEditWidget::contentView() const { return static_cast<EditContentWidget *>(viewport()); }

QWidget *ZorvEditWidget::linkCard() const {
    QWidget *card = _floatWidgets.value(LinkUtils::kCardKey);
    return card && card->isVisible() ? card : nullptr;
}

QSize ZorvEditWidget::sizeHint() const { return QSize(600, 400); }

std::optional<QString> ZorvEditWidget::shownPlaceholder() const {
    if (!_controller->blockManager.isEmpty())
        return std::nullopt;
    const QString text = _text.value_or(kDefaultPlaceholder);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void ZorvEditWidget::setTheme(EditTheme theme) {
    _theme = std::move(theme);
    _controller->viewContext.theme = _theme;
    if (!_lastTextStyle || !(*_lastTextStyle == _theme.textStyle)) {
        _lastTextStyle = _theme.textStyle;
        _controller->relayout();
    }
    requestRebuild();
}

QPointF ZorvEditWidget::toContent(QPointF viewPosition) const { return viewPosition - QPointF(_contentLeft, 0); }

// Layout pass.

void ZorvEditWidget::layoutPass() {
    _dirty = false;
    ++_passes;
    const QSize area = viewport()->size();
    _inLayoutPass = true;
    _requestedInPass = false;
    // The pass covers the rebuilds asked for until its views and caret are built.
    struct PassWindow {
        ZorvEditWidget *w;
        QSize area;
        bool open = true;
        void close() {
            if (!open)
                return;
            open = false;
            w->_inLayoutPass = false;
            if (!w->_requestedInPass)
                return;
            // A view resized meanwhile (a host following the content height) needs a new pass;
            // a pass outside a paint still needs its frame.
            if (w->viewport()->size() != area) {
                w->_requestedInPass = false;
                w->requestRebuild();
            } else if (!w->_passForPaint) {
                w->_requestedInPass = false;
                w->viewport()->update();
            }
        }
        ~PassWindow() { close(); }
    } covered{this, area};
    YsEditController &c = *_controller;
    c.viewContext.theme = _theme;
    c.viewContext.host = this;
    const QSizeF outer = viewport()->size();
    const double contentWidth = std::min(c.maxEditWidth, outer.width());
    const QSizeF content(contentWidth, outer.height());
    // A view at the end of the range stays at its end when the blocks it builds there turn out
    // taller than estimated: the scroll bar dragged to its end shows the end of the last block.
    const bool atEnd = c.scrollController.maxScrollExtent > 0 &&
                       c.scrollController.offset >= c.scrollController.maxScrollExtent - 0.5;
    c.onLayoutBuild(outer, content);
    for (int pass = 0; atEnd && pass < 3 && c.scrollController.offset < c.scrollController.maxScrollExtent - 0.5; ++pass) {
        c.scrollController.jumpTo(c.scrollController.maxScrollExtent);
        c.onLayoutBuild(outer, content);
    }
    // The offset stays within the extents after the document shrank.
    const double maxScroll = c.scrollController.maxScrollExtent;
    if (c.scrollController.offset > maxScroll || c.scrollController.offset < 0) {
        c.scrollController.jumpTo(std::clamp(c.scrollController.offset, 0.0, maxScroll));
        c.onLayoutBuild(outer, content);
    }
    _contentWidth = contentWidth;
    _contentLeft = (outer.width() - contentWidth) / 2;
    const double height = c.getContentHeight();
    if (height != _lastContentHeight) {
        _lastContentHeight = height;
        Q_EMIT contentHeightChanged(height);
    }
    _views = c.buildContentBlocksWidget(contentWidth);
    _caret = c.buildCursorWidget();
    covered.close();
    _floats = PopupUtils::translatePopupPositionWidget(c.buildFloatWidgets(), _contentLeft, 0);
    syncScrollBar();
    placeFloatViews();
    if (hasFocus()) {
        c.updateInputMethodWindowPosition();
        if (auto *im = QGuiApplication::inputMethod())
            im->update(Qt::ImCursorRectangle);
    }
}

void ZorvEditWidget::layoutPassIfDirty() {
    if (_dirty)
        layoutPass();
}

void ZorvEditWidget::syncScrollBar() {
    const EditScrollPosition &s = _controller->scrollController;
    const bool scrolls = s.maxScrollExtent > 0;
    const QSize area = viewport()->size();
    _bar->setGeometry(area.width() - kScrollBarStrip, 0, kScrollBarStrip, area.height());
    const QSignalBlocker block(_bar);
    _bar->setRange(0, int(std::ceil(s.maxScrollExtent)));
    _bar->setPageStep(std::max(1, area.height()));
    _bar->setSingleStep(20);
    _bar->setValue(int(std::lround(s.offset)));
    _bar->setVisible(scrolls);
    if (scrolls)
        _bar->raise();
}

void ZorvEditWidget::placeFloatViews() {
    BlockFloatIndex blocks(*_controller);
    QSet<QString> shown;
    QList<QWidget *> stack; // the views shown, lowest first
    for (const PopupPositionWidget &view : _floats) {
        QWidget *widget = nullptr;
        if (view.key == LinkUtils::kCardKey) {
            widget = _floatWidgets.value(view.key);
            if (!widget) {
                widget = new EditLinkCard(_controller, viewport());
                _floatWidgets.insert(view.key, widget);
            }
        } else if (view.key == EditFloatToolController::kToolbarKey) {
            auto *card = qobject_cast<EditFloatToolCard *>(_floatWidgets.value(view.key));
            if (!card) {
                card = new EditFloatToolCard(_controller, _theme.isDark, viewport());
                _floatWidgets.insert(view.key, card);
            }
            card->sync(_theme.isDark);
            // As wide as its buttons, at most the view: the row then scrolls sideways.
            card->resize(card->sizeHint().boundedTo(QSize(viewport()->width(), QWIDGETSIZE_MAX)));
            widget = card;
        } else {
            // The blocks' own views (code, picture and table widgets).
            QWidget *existing = _floatWidgets.value(view.key);
            widget = isBlockFloatKey(view.key) ? blockFloatView(*_controller, view, existing, viewport(), _theme.isDark, &blocks)
                                               : syncBlockFloatView(_controller, _theme.isDark, view, existing, viewport());
            if (widget && widget != existing) {
                if (existing)
                    existing->deleteLater();
                _floatWidgets.insert(view.key, widget);
            }
        }
        if (!widget)
            continue;
        QRect rect = PopupUtils::place(view, QSizeF(widget->size()), QSizeF(viewport()->size())).toAlignedRect();
        // A view as large as its widget keeps the widget's size: aligned to whole pixels at a
        // fractional place its rect was a pixel larger, and the widget grew at every pass.
        if (!view.width && !(view.left && view.right))
            rect.setWidth(widget->width());
        if (!view.height && !(view.top && view.bottom))
            rect.setHeight(widget->height());
        // A view placed where it stands is left alone: setting its geometry again marks what
        // the content's children cover as changed, which the next paint works out anew.
        if (widget->geometry() != rect)
            widget->setGeometry(rect);
        if (widget->isHidden())
            widget->show();
        stack.append(widget);
        shown.insert(view.key);
    }
    restackFloatViews(stack);
    for (auto it = _floatWidgets.begin(); it != _floatWidgets.end();) {
        if (it.value() && !shown.contains(it.key())) {
            // A block's views go with the block; the editor's own are kept hidden.
            if (isBlockFloatKey(it.key())) {
                it.value()->deleteLater();
                it = _floatWidgets.erase(it);
                continue;
            }
            it.value()->hide();
        }
        ++it;
    }
}

void ZorvEditWidget::restackFloatViews(const QList<QWidget *> &stack) {
    // The views stand over every other shown child of the content, in their order. Raising a
    // view marks what it covers for a repaint even when it is on top already (a long document's
    // code and table views were all painted again at every layout pass): the views are raised
    // only when the shown children do not end with them in their order.
    QList<QWidget *> shownChildren;
    for (QObject *o : viewport()->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isHidden() && !w->isWindow())
            shownChildren.append(w);
    if (shownChildren.size() >= stack.size() &&
        std::equal(stack.begin(), stack.end(), shownChildren.end() - stack.size()))
        return;
    for (QWidget *w : stack)
        w->raise();
}

// Painting.

void ZorvEditWidget::paintEvent(QPaintEvent *event) {
    if (_dirty) {
        _passForPaint = true;
        layoutPass();
        _passForPaint = false;
        // What the pass asked for is painted now, unless this paint covers less than the part
        // of the view that shows (a tall read-only view in a scrolled list shows only a part).
        if (_requestedInPass) {
            _requestedInPass = false;
            if (!event->rect().contains(viewport()->visibleRegion().boundingRect()))
                viewport()->update();
        }
    }
    QPainter p(viewport());
    // The blocks see the repainted area as their clip: a long paragraph draws only the lines in it.
    p.setClipRect(event->rect());
    p.setRenderHint(QPainter::Antialiasing);
    const YsEditController &c = *_controller;
    p.save();
    p.translate(_contentLeft, 0);
    // The placeholder of an empty document.
    if (const auto placeholder = shownPlaceholder()) {
        const QString text = *placeholder;
        {
            p.setPen(palette().color(QPalette::PlaceholderText));
            // 14 at the stock base size of 16: the hint grows with the text the host sizes.
            QFont font = this->font();
            font.setPixelSize(std::max(1, int(std::lround(14 * _theme.fontSize / 16))));
            p.setFont(font);
            const QMarginsF padding = c.padding();
            const QRectF box(padding.left(), padding.top(), std::max(0.0, _contentWidth - padding.left() - padding.right()), 32);
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }
    for (const QRectF &box : _views.highlights)
        p.fillRect(box, _views.highlightColor);
    const QRectF repainted = QRectF(event->rect()).translated(-_contentLeft, 0);
    for (const auto &placed : _views.blocks) {
        if (placed.rect.width() <= 0)
            continue;
        // A block wholly outside the repainted area (with the clip's 5-pixel margin) draws nothing.
        if (placed.rect.top() - 5 >= repainted.bottom() || placed.rect.bottom() + 5 <= repainted.top())
            continue;
        p.save();
        p.translate(placed.rect.topLeft());
        p.setClipRect(QRectF(-placed.rect.left(), -5, _contentWidth, placed.rect.height() + 10), Qt::IntersectClip);
        placed.block->paint(p);
        p.restore();
    }
    if (_caret && _caret->opacity > 0) {
        QColor color = _caret->color;
        color.setAlphaF(float(color.alphaF() * _caret->opacity));
        p.fillRect(_caret->rect, color);
    }
    p.restore();
    if (c.showTextLength) {
        QFont font = this->font();
        font.setPixelSize(ui::scaledTextPixels(10));
        p.setFont(font);
        p.setPen(kTextLengthColor);
        const QString text = QStringLiteral("字数统计: ") + QString::number(c.textLength());
        const QRect box = viewport()->rect().adjusted(8, 8, -8 - (_bar->isVisible() ? kScrollBarStrip : 0), -8);
        p.drawText(box, Qt::AlignRight | Qt::AlignBottom, text);
    }
    if (_dragOver)
        p.fillRect(viewport()->rect(), kDragOverShade);
    p.end();
    _controller->onFramePainted();
}

void ZorvEditWidget::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    requestRebuild();
}

// Pointer input.

bool ZorvEditWidget::viewportEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
        pointerEvent(event);
        return true;
    case QEvent::ContextMenu:
        return true; // the secondary press opened the menu already
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

void ZorvEditWidget::pointerEvent(QEvent *event) {
    YsEditController &c = *_controller;
    if (_dirty)
        layoutPass();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        _lastPointer = e->position();
        c.onMouseEvent(pointerFrom(PointerKind::down, toContent(e->position()), e->buttons(), e->modifiers()));
        if (e->buttons() == Qt::RightButton)
            MenuUtils::showContextMenu(c, QPointF(viewport()->mapTo(this, e->position().toPoint())), this);
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        _lastPointer = e->position();
        c.onMouseEvent(pointerFrom(PointerKind::up, toContent(e->position()), e->buttons(), e->modifiers()));
        // The floating layer shows what only a released button allows (the format toolbar).
        requestRebuild();
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        _lastPointer = e->position();
        const PointerKind kind = e->buttons() != Qt::NoButton ? PointerKind::move : PointerKind::hover;
        c.onMouseEvent(pointerFrom(kind, toContent(e->position()), e->buttons(), e->modifiers()));
        break;
    }
    case QEvent::Enter: {
        auto *e = static_cast<QEnterEvent *>(event);
        _lastPointer = e->position();
        c.onMouseEvent(pointerFrom(PointerKind::enter, toContent(e->position()), Qt::NoButton, QGuiApplication::keyboardModifiers()));
        break;
    }
    case QEvent::Leave:
        c.onMouseEvent(pointerFrom(PointerKind::exit, toContent(_lastPointer), Qt::NoButton, QGuiApplication::keyboardModifiers()));
        break;
    default:
        break;
    }
}

void ZorvEditWidget::wheelEvent(QWheelEvent *event) {
    // Control and the wheel is the host's zoom, never a scroll.
    if (event->modifiers().testFlag(Qt::ControlModifier) || _controlHeld) {
        event->ignore();
        return;
    }
    const EditScrollPhysics physics(*_controller, EditScrollDecelerationRate::normal);
    if (!physics.allowUserScrolling()) {
        event->accept();
        return;
    }
    // A sideways wheel (or Shift and the wheel) over a table wider than the editor scrolls it.
    double dx = !event->pixelDelta().isNull() ? -event->pixelDelta().x() : -event->angleDelta().x() / 120.0 * kWheelStep;
    if (dx == 0 && event->modifiers().testFlag(Qt::ShiftModifier))
        dx = !event->pixelDelta().isNull() ? -event->pixelDelta().y() : -event->angleDelta().y() / 120.0 * kWheelStep;
    if (dx != 0) {
        const QPointF at = toContent(event->position()) - QPointF(_controller->padding().left(), _controller->padding().top());
        const auto block = _controller->blockManager.getBlockByOffset(at.y() + _controller->scrollOffset());
        if (auto *table = dynamic_cast<TableBlock *>(block.get()); table && table->canScroll()) {
            table->scrollHorizontal(dx);
            requestRebuild();
            event->accept();
            return;
        }
    }
    double dy = 0;
    if (!event->pixelDelta().isNull())
        dy = -event->pixelDelta().y();
    else
        dy = -event->angleDelta().y() / 120.0 * kWheelStep;
    if (dy == 0) {
        event->ignore();
        return;
    }
    _controller->scrollVertical(dy);
    requestRebuild();
    event->accept();
}

// Keys and the input method.

namespace {

// Whether a key's text starts with a printable character; an emoji or another character
// beyond the basic plane comes as a surrogate pair, which is printable as a whole.
bool zorvEditTypedTextPrintable(const QString &text) {
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    if (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return QChar::isPrint(QChar::surrogateToUcs4(first, text.at(1)));
    return first.isPrint();
}

} // namespace

bool ZorvEditWidget::event(QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool mod = key->modifiers().testAnyFlags(Qt::ControlModifier | Qt::MetaModifier);
        const bool printable = !mod && zorvEditTypedTextPrintable(key->text());
        const int usage = HotKeyUtils::physicalUsage(*key);
        if (printable || HotKeyUtils::isEditorKey(key->key()) || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
            (mod && usage != 0 && key->key() != Qt::Key_W && key->key() != Qt::Key_Q)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void ZorvEditWidget::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Control)
        _controlHeld = true;
    YsEditController &c = *_controller;
    const KeyResult result = HotKeyUtils::onKeyEvent(*event, c);
    if (result == KeyResult::handled || result == KeyResult::skip) {
        event->accept();
        return;
    }
    const bool mod = event->modifiers().testAnyFlags(Qt::ControlModifier | Qt::MetaModifier);
    const QString text = event->text();
    if (!mod && zorvEditTypedTextPrintable(text)) {
        if (c.editable) {
            EditingValue value;
            value.text = text;
            c.onSystemInputText(value, std::nullopt);
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ZorvEditWidget::keyReleaseEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Control)
        _controlHeld = false;
    const bool shiftWasHeld = _controller->isShiftPressed();
    HotKeyUtils::onKeyEvent(*event, *_controller);
    // The floating layer shows what only a released Shift allows (the format toolbar over a
    // selection made with Shift and the arrows).
    if (shiftWasHeld && !_controller->isShiftPressed())
        requestRebuild();
    event->accept();
}

void ZorvEditWidget::inputMethodEvent(QInputMethodEvent *event) {
    if (_controller->editable)
        _controller->inputManager.inputMethodEvent(*event);
    event->accept();
}

QVariant ZorvEditWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnabled)
        return _controller->editable;
    return _controller->inputManager.inputMethodQuery(query);
}

void ZorvEditWidget::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    _controller->onFocusChanged(true);
    requestRebuild();
}

void ZorvEditWidget::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    _controlHeld = false;
    _controller->onFocusChanged(false);
    requestRebuild();
}

bool ZorvEditWidget::focusNextPrevChild(bool next) {
    // Tab indents while the text can be edited; a read-only view passes it on.
    if (_controller->editable)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// Drops.

void ZorvEditWidget::setDragOver(bool over) {
    if (_dragOver == over)
        return;
    _dragOver = over;
    viewport()->update();
}

void ZorvEditWidget::dragEnterEvent(QDragEnterEvent *event) {
    if (!_controller->editable || !mimeOffersDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    setDragOver(true);
    if (event->possibleActions().testFlag(Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ZorvEditWidget::dragMoveEvent(QDragMoveEvent *event) {
    if (!_controller->editable) {
        event->ignore();
        return;
    }
    _controller->onDragIn(toContent(event->position()));
    if (event->possibleActions().testFlag(Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ZorvEditWidget::dragLeaveEvent(QDragLeaveEvent *event) {
    setDragOver(false);
    event->accept();
}

void ZorvEditWidget::dropEvent(QDropEvent *event) {
    setDragOver(false);
    if (!_controller->editable || !event->mimeData()) {
        event->ignore();
        return;
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    fireAndForget(_controller->performDragIn(urls));
}

// EditHost.

void ZorvEditWidget::requestRebuild() {
    if (_inLayoutPass) {
        _requestedInPass = true;
        return;
    }
    _dirty = true;
    viewport()->update();
    if (_rebuildQueued)
        return;
    // Without a paint (a hidden view) the pass still runs, so frame callbacks are not held up.
    _rebuildQueued = true;
    QPointer<ZorvEditWidget> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            self->_rebuildQueued = false;
            if (self->_dirty && !self->isVisible()) {
                self->layoutPass();
                self->_controller->onFramePainted();
            }
        },
        Qt::QueuedConnection);
}

void ZorvEditWidget::requestFocus() {
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
}

void ZorvEditWidget::keepPopup(ui::PopupWindowWidget *popup) {
    _popups.removeIf([](const QPointer<ui::PopupWindowWidget> &p) { return p.isNull(); });
    if (popup)
        _popups.append(popup);
}

void ZorvEditWidget::askLink(const LinkDialog &dialog, std::function<void(std::optional<LinkInput>)> done) {
    keepPopup(EditDialogs::showLinkDialog(this, dialog, std::move(done)));
}

void ZorvEditWidget::askFormula(std::function<void(std::optional<QString>)> done) {
    keepPopup(EditDialogs::showFormulaDialog(this, std::move(done), _theme.textColor));
}

void ZorvEditWidget::editFormula(const QString &source, std::function<void(std::optional<QString>)> done) {
    keepPopup(EditDialogs::showEditFormulaDialog(this, source, std::move(done), _theme.textColor));
}

void ZorvEditWidget::askTableSize(std::function<void(std::optional<TableSizeInput>)> done) {
    keepPopup(EditDialogs::showAddTableDialog(this, std::move(done)));
}

std::unique_ptr<EditProgress> ZorvEditWidget::showProgress() { return EditDialogs::showProgress(this); }

void ZorvEditWidget::confirmOpenLink(const QUrl &url, std::function<void(bool)> done) {
    keepPopup(EditDialogs::showOpenLinkQuestion(this, url, std::move(done)));
}

void ZorvEditWidget::openUrl(const QUrl &url) {
    if (urlOpener)
        urlOpener(url);
    else
        QDesktopServices::openUrl(url);
}

void ZorvEditWidget::showToast(const QString &text) {
    if (_toast)
        _toast->deleteLater();
    auto *label = new QLabel(text, viewport());
    label->setObjectName(QStringLiteral("ZorvEditToast"));
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 170); border-radius: 6px; padding: 6px 12px; }"));
    label->adjustSize();
    label->move((viewport()->width() - label->width()) / 2, viewport()->height() - label->height() - 40);
    label->show();
    _toast = label;
    QTimer::singleShot(2000, label, &QObject::deleteLater);
}

} // namespace zorv::editor
