#include "zorv_draw/infinite_canvas/text_editing_overlay.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"
#include "zorv_draw/infinite_canvas/text_edit_toolbar.h"
#include "zorv_draw/rendering/selection_renderer.h"
#include "zorv_draw/tools/resize_handle.h"
#include "zorv_draw/utils/text_painter.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace zorv::draw {

namespace {
// The handle marks, over the input; presses pass through it.
class MarksLayer : public QWidget {
public:
    explicit MarksLayer(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setMarks(QList<QPointF> marks) {
        _marks = std::move(marks);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(QPen(QColor::fromRgba(SelectionRenderer::kSelectionBlue), 1));
        p.setBrush(Qt::white);
        const double half = TextEditingOverlay::kMarkSize / 2.0;
        for (const QPointF &m : std::as_const(_marks))
            p.drawRect(QRectF(std::round(m.x() - half) + 0.5, std::round(m.y() - half) + 0.5, TextEditingOverlay::kMarkSize - 1,
                              TextEditingOverlay::kMarkSize - 1));
    }

private:
    QList<QPointF> _marks;
};

Qt::Alignment alignmentOf(TextAlign a) {
    switch (a) {
    case TextAlign::center: return Qt::AlignHCenter;
    case TextAlign::right: return Qt::AlignRight;
    case TextAlign::justify: return Qt::AlignJustify;
    default: return Qt::AlignLeft;
    }
}
} // namespace

TextEditingOverlay::TextEditingOverlay(InfiniteCanvasController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("TextEditingOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    // The toolbar lowest, then the input, then the marks (painted by the overlay over its
    // children's gaps: the marks lie outside the input).
    _toolbar = new TextEditToolbar(
        controller, [this] { return target(); }, [this] { restoreTextFocus(); }, this);

    _inputView = new QGraphicsView(this);
    _inputView->setFrameShape(QFrame::NoFrame);
    _inputView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _inputView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _inputView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _inputView->setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; }"));
    _inputView->viewport()->setAutoFillBackground(false);
    _inputView->setBackgroundBrush(Qt::NoBrush);
    _inputView->setRenderHint(QPainter::Antialiasing);
    _inputView->setRenderHint(QPainter::TextAntialiasing);
    _scene = new QGraphicsScene(this);
    _inputView->setScene(_scene);
    _input = new QTextEdit;
    _input->setObjectName(QStringLiteral("TextEditingOverlayInput"));
    _input->setAcceptRichText(false);
    _input->setFrameShape(QFrame::NoFrame);
    _input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _input->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _input->setLineWrapMode(QTextEdit::WidgetWidth);
    _input->document()->setDocumentMargin(0);
    _input->setCursorWidth(2);
    _input->setAttribute(Qt::WA_InputMethodEnabled);
    _input->setStyleSheet(QStringLiteral("QTextEdit { background: rgba(255, 255, 255, 209); border: none; }"));
    _input->installEventFilter(this);
    _proxy = _scene->addWidget(_input);
    _proxy->setAutoFillBackground(false);
    _outline = new QGraphicsRectItem(_proxy);
    _outline->setPen(QPen(QColor(0, 0, 0, 60), 1));
    _outline->setBrush(Qt::NoBrush);
    connect(_input, &QTextEdit::textChanged, this, &TextEditingOverlay::onTextChanged);
    _marksLayer = new MarksLayer(this);

    if (_controller) {
        connect(_controller, &InfiniteCanvasController::changed, this, &TextEditingOverlay::relayout);
        if (CanvasController *canvas = _controller->canvas())
            connect(canvas, &CanvasController::changed, this, &TextEditingOverlay::relayout);
    }
    relayout();
}

TextEditingOverlay::~TextEditingOverlay() { _input->removeEventFilter(this); }

std::unique_ptr<AbstractTextEditingTarget> TextEditingOverlay::target() const {
    CanvasController *canvas = _controller ? _controller->canvas() : nullptr;
    return canvas ? AbstractTextEditingTarget::current(*canvas) : nullptr;
}

QRectF TextEditingOverlay::toolbarRect() const {
    return TextEditToolbar::placeOver(_frame.center().x(), _frame.top() + kFrameAbove, width());
}

void TextEditingOverlay::resizeEvent(QResizeEvent *) { relayout(); }

void TextEditingOverlay::showEvent(QShowEvent *) {
    // The input asks for the focus when it is first shown.
    if (_loadedTargetId)
        restoreTextFocus();
}

void TextEditingOverlay::relayout() {
    const std::unique_ptr<AbstractTextEditingTarget> t = target();
    if (!t || !_controller) {
        _loadedTargetId.reset();
        _frame = _inputBox = QRectF();
        _marks.clear();
        // Nothing to show: a mask off the widget keeps every point for the canvas.
        _toolbar->hide();
        _inputView->hide();
        static_cast<MarksLayer *>(_marksLayer)->setMarks({});
        setMask(QRegion(-10, -10, 1, 1));
        return;
    }
    const InfiniteCanvasController &view = *_controller;
    const double scale = view.transform().scale();
    const Rect world = t->bounds();
    const QRectF b = QRectF(view.worldToScreen(world.topLeft()), view.worldToScreen(world.bottomRight())).normalized();
    const std::shared_ptr<const TextElement> text = t->textElement();
    QRectF l = b;
    Rect local = world;
    if (text) {
        local = text->localBounds();
        l = QRectF(view.worldToScreen(local.topLeft()), view.worldToScreen(local.bottomRight())).normalized();
    }
    const double w = text ? std::max<double>(kLabelWidth, b.width()) : kLabelWidth;
    _frame = QRectF(b.center().x() - w / 2, b.top() - kFrameAbove, w, b.bottom() - (b.top() - kFrameAbove));
    _inputBox = l;
    _rotation = text ? text->rotation() : 0;

    _marks.clear();
    if (text) {
        const QPointF centre = local.center();
        for (const ResizeHandle h : kResizeHandles) {
            QPointF p = resizeHandlePoint(h, local);
            if (_rotation != 0)
                p = rotatePoint(p, centre, _rotation);
            _marks << view.worldToScreen(p);
        }
    } else {
        _marks << l.topLeft() << l.topRight() << l.bottomLeft() << l.bottomRight();
    }

    // The toolbar, 8 above the box and centred on it, kept inside the view.
    _toolbar->move(toolbarRect().topLeft().toPoint());
    _toolbar->show();
    _toolbar->refresh();

    // The input at L, turned about its centre; the view holding it covers the turned box.
    const QSizeF size(std::max(1.0, l.width()), std::max(1.0, l.height()));
    _proxy->setRotation(0);
    _proxy->setPos(0, 0);
    _proxy->resize(size);
    // Whole pixels up and a little room: the input's font measures a fraction wider than the
    // canvas's at some zooms, and an input a fraction narrower than the text wrapped its last
    // word onto a second line and scrolled to it, hiding the rest of the text while it was typed.
    _input->setFixedSize(QSize(int(std::ceil(size.width())) + kInputRoom, int(std::ceil(size.height())))
                             .expandedTo(QSize(1, 1)));
    _outline->setRect(QRectF(QPointF(0.5, 0.5), size - QSizeF(1, 1)));
    _proxy->setTransformOriginPoint(size.width() / 2, size.height() / 2);
    _proxy->setRotation(_rotation * 180 / std::numbers::pi);
    // The proxy's unturned box lies at L: the view covers the turned box in whole pixels and
    // shows the scene from the matching point.
    const QRectF turned = _proxy->sceneBoundingRect().translated(l.topLeft());
    const QRect viewBox = turned.toAlignedRect();
    _inputView->setSceneRect(QRectF(QPointF(viewBox.topLeft()) - l.topLeft(), QSizeF(viewBox.size())));
    _inputView->setGeometry(viewBox);
    _inputView->show();
    applyInputStyle(*t, scale);

    // A new target: its text, all of it selected, and the focus.
    if (_loadedTargetId != t->id()) {
        _loadedTargetId = t->id();
        _loading = true;
        _input->setPlainText(t->text());
        _loading = false;
        _appliedLineHeight = -1;
        applyInputStyle(*t, scale);
        QTextCursor all(_input->document());
        all.select(QTextCursor::Document);
        _input->setTextCursor(all);
        restoreTextFocus();
    }

    // Only the toolbar, the input and the marks take input and paint.
    QRegion region(_toolbar->geometry().adjusted(-12, -12, 12, 12));
    region += _inputView->geometry();
    for (const QPointF &m : std::as_const(_marks))
        region += QRect(QPoint(int(std::floor(m.x())) - kMarkSize, int(std::floor(m.y())) - kMarkSize), QSize(2 * kMarkSize + 1, 2 * kMarkSize + 1));
    setMask(region);
    _marksLayer->setGeometry(rect());
    _marksLayer->raise();
    static_cast<MarksLayer *>(_marksLayer)->setMarks(_marks);
}

void TextEditingOverlay::applyInputStyle(const AbstractTextEditingTarget &t, double scale) {
    TextStyle style = t.style();
    const double px = t.fontSize() * scale;
    style.fontSize = px;
    QFont font = fontForStyle(style, px);
    // The canvas lays text out in points of one pixel; the screen has its own resolution.
    font.setPointSizeF(std::max(0.5, px) * 72.0 / std::max(1, _input->logicalDpiY()));
    if (_input->font() != font)
        _input->setFont(font);
    QPalette palette = _input->palette();
    // A text without a colour of its own shows in the board's ink, as the board paints it.
    Argb boardInk = kBlack;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<InfiniteCanvasWidget *>(w)) {
            boardInk = view->config().foregroundColor;
            break;
        }
    }
    const QColor ink = QColor::fromRgba(style.color.value_or(boardInk) | 0xFF000000u);
    if (palette.color(QPalette::Text) != ink) {
        palette.setColor(QPalette::Text, ink);
        _input->setPalette(palette);
    }
    // The board's own background at 82 %: white on a light board, and light text stays
    // readable on a dark one.
    QColor paper = Qt::white;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<InfiniteCanvasWidget *>(w)) {
            paper = QColor::fromRgba(view->config().backgroundColor);
            break;
        }
    }
    paper.setAlpha(209);
    const QString sheet = QStringLiteral("QTextEdit { background: rgba(%1, %2, %3, 209); border: none; }")
                              .arg(paper.red())
                              .arg(paper.green())
                              .arg(paper.blue());
    if (_input->styleSheet() != sheet)
        _input->setStyleSheet(sheet);
    QTextOption option = _input->document()->defaultTextOption();
    if (option.alignment() != alignmentOf(t.textAlign())) {
        option.setAlignment(alignmentOf(t.textAlign()));
        _input->document()->setDefaultTextOption(option);
    }
    // Line boxes of font size x line height, as the canvas lays the text out.
    const double lineHeight = px * t.lineHeight();
    if (lineHeight != _appliedLineHeight) {
        _appliedLineHeight = lineHeight;
        const bool loading = std::exchange(_loading, true);
        QTextCursor c(_input->document());
        c.select(QTextCursor::Document);
        QTextBlockFormat f;
        f.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
        f.setAlignment(alignmentOf(t.textAlign()));
        c.mergeBlockFormat(f);
        _loading = loading;
    }
}

void TextEditingOverlay::onTextChanged() {
    if (_loading)
        return;
    if (const std::unique_ptr<AbstractTextEditingTarget> t = target(); t && _loadedTargetId == t->id())
        t->updateText(_input->toPlainText());
}

void TextEditingOverlay::commit() {
    CanvasController *canvas = _controller ? _controller->canvas() : nullptr;
    if (!canvas)
        return;
    const QString text = _input->toPlainText();
    if (canvas->editingTextElementId())
        canvas->endTextEditing(false, text);
    else if (canvas->editingShapeLabelElementId())
        canvas->endShapeLabelEditing(text);
}

bool TextEditingOverlay::inputHasFocus() const {
    return window()->focusWidget() == _inputView && _scene->focusItem() == _proxy;
}

void TextEditingOverlay::restoreTextFocus() {
    if (!isVisible() || !_loadedTargetId || _focusRestorePending)
        return;
    const QString id = *_loadedTargetId;
    _focusRestorePending = true;
    QPointer<TextEditingOverlay> self(this);
    QTimer::singleShot(0, this, [self, id] {
        if (!self)
            return;
        self->_focusRestorePending = false;
        if (self->_loadedTargetId != id)
            return;
        // A menu or a dialog above: it gives the focus back when it closes.
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
            return;
        CanvasController *canvas = self->_controller ? self->_controller->canvas() : nullptr;
        if (!canvas)
            return;
        const std::optional<QString> editing =
            canvas->editingTextElementId() ? canvas->editingTextElementId() : canvas->editingShapeLabelElementId();
        if (editing != id || !self->_input->isEnabled())
            return;
        self->_inputView->setFocus(Qt::OtherFocusReason);
        self->_scene->setFocusItem(self->_proxy);
        self->_input->setFocus(Qt::OtherFocusReason);
    });
}

bool TextEditingOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _input && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            commit();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & ~Qt::KeypadModifier)) {
            // A new line of the same line height; the editor's own paragraph handling drops
            // the first break in an empty text of a fixed line height.
            QTextCursor c = _input->textCursor();
            c.insertBlock(c.blockFormat(), c.charFormat());
            _input->setTextCursor(c);
            _input->ensureCursorVisible();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            // To the canvas view, which ends the edit as its keys say.
            for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
                if (auto *canvasView = qobject_cast<InfiniteCanvasWidget *>(w)) {
                    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat());
                    QApplication::sendEvent(canvasView, &copy);
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TextEditingOverlay::event(QEvent *event) {
    // Presses on and around the marks belong to the canvas view, which drags the handles.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(event);
        if (QWidget *below = parentWidget()) {
            QMouseEvent copy(m->type(), mapTo(below, m->position().toPoint()), m->globalPosition(), m->button(),
                             m->buttons(), m->modifiers());
            copy.setTimestamp(m->timestamp());
            QApplication::sendEvent(below, &copy);
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace zorv::draw
