/*
 * Shows one mindmap node as an embedded canvas widget and handles presses on it.
 * layoutMindmapNodeContent turns node data, style and size into rectangles for the checkbox, the
 * link icon and the label. Painting and pointer handling both use it, so what is drawn and what
 * can be pressed agree. The view copies the node data on every update, follows the canvas's
 * MindmapActions for style, drag state and edit requests, and sends checkbox and editing actions
 * back there. Link opening runs as a detached coroutine that reports failure through the same
 * actions object.
 */
#include "zorv_draw/widgets/mindmap/mindmap_node_view.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/utils/text_painter.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>

#include "zorvline_shared/fire_and_forget.h"

#include <algorithm>
#include <cmath>

namespace zorv::draw {

namespace {

constexpr double kTodoSize = 16;
constexpr double kLinkSize = 16;
constexpr double kContentGap = 6;
constexpr double kDashLength = 8;
constexpr double kDashGap = 5;

// One clock shared by all node views, used to time double taps and replaced through setClock. A
// static inside the function is created on first use, so it does not depend on initialisation
// order.
std::function<qint64()> &mindmapNodeClock() {
    static std::function<qint64()> clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    return clock;
}

// fontSize is set in every style returned here, which is what allows the code below to dereference
// ts.fontSize unchecked.
TextStyle textStyleOf(const MindmapNodeTextStyle &s) {
    TextStyle t;
    t.color = s.color;
    t.fontSize = s.fontSize;
    t.fontWeight = s.fontWeight;
    t.height = 1.25;
    return t;
}

// The label cut so that it wraps into at most two lines of the width, ending with "...".
QString twoLineLabel(const QString &label, const TextStyle &style, double width) {
    auto lines = [&](const QString &s) {
        return TextPainter(s, style, *style.fontSize, Qt::black, TextAlign::center, width).lineCount();
    };
    if (lines(label) <= 2)
        return label;
    // Binary search for the longest prefix that fits together with its dots. lo is a length that
    // fits, or 0, and hi is the largest still possible. mid rounds up so that lo = mid makes
    // progress: with lo 4 and hi 5 it is 5, whereas rounding down would give 4 again and never
    // end.
    qsizetype lo = 0;
    qsizetype hi = label.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (lines(label.left(mid).trimmed() + QStringLiteral("...")) <= 2)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Never split a surrogate pair.
    if (lo > 0 && lo < label.size() && label[lo - 1].isHighSurrogate())
        --lo;
    // If no prefix fits, lo is 0 and the label is just the dots, even where the width is too small
    // for them.
    return label.left(lo).trimmed() + QStringLiteral("...");
}

void paintLinkIcon(QPainter &painter, const QRectF &r, const QColor &color) {
    painter.save();
    QPen pen(color, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.translate(r.center());
    painter.rotate(-45);
    const double w = r.width() * 0.42;
    const double h = r.height() * 0.3;
    // Around the centre the two bars mirror each other, from -1.35w to -0.25w and from 0.25w to
    // 1.35w. The line from -0.45w to 0.45w bridges the gap and reaches into both.
    painter.drawRoundedRect(QRectF(-w - w * 0.35, -h / 2, w * 1.1, h), h / 2, h / 2);
    painter.drawRoundedRect(QRectF(w * 0.25, -h / 2, w * 1.1, h), h / 2, h / 2);
    painter.drawLine(QPointF(-w * 0.45, 0), QPointF(w * 0.45, 0));
    painter.restore();
}

// `checked` 0 shows the empty box, 1 the filled box with its whole check mark; between, the
// fill fades in and the mark is drawn that far along.
void paintTodoBox(QPainter &painter, const QRectF &r, const QColor &color, double checked) {
    painter.save();
    QPen pen(color, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    QColor fill = color;
    fill.setAlphaF(float(color.alphaF() * std::clamp(checked, 0.0, 1.0)));
    painter.setBrush(checked > 0 ? QBrush(fill) : Qt::NoBrush);
    // The inset of 0.8 is half the pen width and keeps the stroke inside r.
    painter.drawRoundedRect(r.adjusted(0.8, 0.8, -0.8, -0.8), 4, 4);
    if (checked > 0) {
        QPen tick(Qt::white, 1.8);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        const QPointF c = r.center();
        const QPointF a = c + QPointF(-4, 0.2), b = c + QPointF(-1.2, 3), e = c + QPointF(4.2, -3);
        const double first = QLineF(a, b).length();
        // The mark is drawn by length, so it advances evenly over both strokes. They measure about
        // 3.96 and 8.07. At checked = 0.5, along is about 6.02: the first stroke is complete and
        // the second is about a quarter done.
        const double along = (first + QLineF(b, e).length()) * std::min(checked, 1.0);
        QPainterPath p;
        p.moveTo(a);
        if (along <= first) {
            p.lineTo(a + (b - a) * (along / first));
        } else {
            p.lineTo(b);
            p.lineTo(b + (e - b) * ((along - first) / QLineF(b, e).length()));
        }
        painter.drawPath(p);
    }
    painter.restore();
}

} // namespace

// Cuts dashes by distance along the path, in the painter's units, while Qt's own dash patterns are
// multiples of the pen width. A path of length 30 with dash 8 and period 13 gives 0-8, 13-21 and
// 26-30. The caller sets the pen, and must clear the brush because each piece goes through
// drawPath, which also fills.
void strokeMindmapDashes(QPainter &painter, const QPainterPath &path, double dash, double period) {
    const double length = path.length();
    // A period of zero or less would keep the loop below from ever reaching the end.
    if (length <= 0 || period <= 0)
        return;
    for (double d = 0; d < length; d += period) {
        const double end = std::min(d + dash, length);
        QPainterPath piece;
        // Each dash is a polyline with segments of at most 1.5, so it follows curves and rounded
        // corners. A dash of 8 gets 6 segments.
        const int steps = std::max(2, int(std::ceil((end - d) / 1.5)));
        for (int i = 0; i <= steps; ++i) {
            const QPointF p = path.pointAtPercent(path.percentAtLength(d + (end - d) * i / steps));
            if (i == 0)
                piece.moveTo(p);
            else
                piece.lineTo(p);
        }
        painter.drawPath(piece);
    }
}

void registerMindmapModule(std::shared_ptr<MindmapLinkOpener> linkOpener) {
    // A null opener leaves the current one in place.
    if (linkOpener)
        MindmapLinkOpenerHolder::setCurrent(std::move(linkOpener));
    WidgetElementRegistry::registerBuilder(kMindmapNodeWidgetType, std::make_shared<MindmapNodeBuilder>());
}

QUrl mindmapLinkUrl(const QString &link) {
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty())
        return {};
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    // Text without a scheme is parsed again as an https address and has to pass the strict check a
    // second time. Each failure returns an empty, invalid QUrl, which openLink tests for.
    if (url.scheme().isEmpty()) {
        url = QUrl(QStringLiteral("https://") + trimmed, QUrl::StrictMode);
        if (!url.isValid())
            return {};
    }
    return url;
}

void paintMindmapNodeFrame(QPainter &painter, const QRectF &box, const MindmapResolvedNodeStyle &style,
                           std::optional<double> borderWidth, bool shadow) {
    const double radius = std::max(0.0, style.borderRadius);
    painter.save();
    painter.setPen(Qt::NoPen);
    if (shadow && style.shadow) {
        // Black at 0.08, offset (0, 2), blur 4: a few soft rings.
        for (int i = 3; i >= 1; --i) {
            const double spread = i * 0.9;
            // Each ring has an alpha of 9. The rings overlap, so the shadow is faintest at the
            // outer spread of 2.7 and builds up towards the box.
            painter.setBrush(QColor(0, 0, 0, int(std::lround(255 * 0.08 / 2.2))));
            painter.drawRoundedRect(box.translated(0, 2).adjusted(-spread, -spread, spread, spread), radius + spread,
                                    radius + spread);
        }
    }
    painter.setBrush(QColor::fromRgba(style.fillColor));
    painter.drawRoundedRect(box, radius, radius);
    const double width = borderWidth.value_or(style.borderWidth);
    const QColor border = QColor::fromRgba(style.borderColor);
    if (width > 0 && border.alpha() > 0) {
        QPen pen(border, width);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so the outline moves in by half the width to keep the
        // border within the box. The corner radius shrinks equally: radius 8 with width 2 is
        // stroked at radius 7, and its outer edge follows the fill.
        const QRectF outline = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
        const double r = std::max(0.0, radius - width / 2);
        if (style.borderPattern == MindmapBorderPattern::dashed) {
            QPainterPath path;
            path.addRoundedRect(outline, r, r);
            strokeMindmapDashes(painter, path, kDashLength, kDashLength + kDashGap);
        } else {
            painter.drawRoundedRect(outline, r, r);
        }
    }
    painter.restore();
}

// The rectangles are relative to the node's top-left corner and already include the scale.
// Checkbox, link icon and label form one row, centred inside the padding.
MindmapNodeContentLayout layoutMindmapNodeContent(const MindmapNodeData &data, const MindmapResolvedNodeStyle &style,
                                                  QSizeF size) {
    MindmapNodeContentLayout out;
    const MindmapPadding &p = style.padding;
    const QRectF inner(p.left, p.top, std::max(0.0, size.width() - p.left - p.right),
                       std::max(0.0, size.height() - p.top - p.bottom));
    // When the padding leaves no width, the text is measured against 320 instead, and the width
    // check below is skipped because there is nothing to scale to.
    const double available = inner.width() > 0 ? inner.width() : 320;
    const TextStyle ts = textStyleOf(style.textStyle);
    double leading = 0;
    if (data.todoEnabled)
        leading += kTodoSize + kContentGap;
    const bool link = data.linkUrl && !data.linkUrl->isEmpty();
    if (link)
        leading += kLinkSize + kContentGap;
    const QString raw = data.text.isEmpty() ? QStringLiteral("...") : data.text;
    const double textWidth = std::max(1.0, available - leading);
    out.label = twoLineLabel(raw, ts, textWidth);
    const TextPainter measured(out.label, ts, *ts.fontSize, Qt::black, TextAlign::center, textWidth);
    out.lines = measured.lineCount();
    const double contentW = leading + measured.width();
    const double contentH = std::max(measured.height(), leading > 0 ? kTodoSize : 0.0);
    out.scale = 1;
    // The row shrinks as a whole, by the tighter of the two limits, and never grows. With an inner
    // width of 30 and both icons, leading alone is 44, so the scale is at most 30 / 44, about
    // 0.68.
    if (contentW > inner.width() && contentW > 0 && inner.width() > 0)
        out.scale = std::min(out.scale, inner.width() / contentW);
    if (contentH > inner.height() && contentH > 0 && inner.height() > 0)
        out.scale = std::min(out.scale, inner.height() / contentH);
    const double w = contentW * out.scale;
    const double h = contentH * out.scale;
    const QPointF origin(inner.center().x() - w / 2, inner.center().y() - h / 2);
    double x = origin.x();
    // The link icon uses this y as well, which centres it as long as kLinkSize equals kTodoSize.
    const double iconY = inner.center().y() - kTodoSize * out.scale / 2;
    if (data.todoEnabled) {
        out.todoBox = QRectF(x, iconY, kTodoSize * out.scale, kTodoSize * out.scale);
        x += (kTodoSize + kContentGap) * out.scale;
    }
    if (link) {
        out.linkButton = QRectF(x, iconY, kLinkSize * out.scale, kLinkSize * out.scale);
        x += (kLinkSize + kContentGap) * out.scale;
    }
    out.text = QRectF(x, inner.center().y() - measured.height() * out.scale / 2, measured.width() * out.scale,
                      measured.height() * out.scale);
    return out;
}

// ---- the view ----

void MindmapNodeView::setClock(std::function<qint64()> clock) {
    // An empty function brings the system clock back.
    mindmapNodeClock() = clock ? std::move(clock) : [] { return QDateTime::currentMSecsSinceEpoch(); };
}

// _listener is the context object of the signal connections and zero timers whose callbacks
// capture this. Once it is destroyed, none of them can run any more.
MindmapNodeView::MindmapNodeView(const CanvasWidgetElement &element, const CanvasWidgetBuildContext &context)
    : _listener(std::make_unique<QObject>()) {
    update(element, context);
}

MindmapNodeView::~MindmapNodeView() { unbind(); }

void MindmapNodeView::update(const CanvasWidgetElement &element, const CanvasWidgetBuildContext &context) {
    if (element.id() != _id) {
        // unbind unregisters under the current _id, so it has to run before the new id is stored.
        unbind();
        _id = element.id();
        _lastTap.reset();
        _hasData = false;
    }
    // This has to be read before _data is replaced, since the comparison with the new state
    // decides whether to animate.
    const bool wasDone = _data.todoEnabled && _data.todoDone;
    const bool sameNode = _hasData;
    _data = readMindmapNodeData(element.self()).value_or(MindmapNodeData{});
    _hasData = true;
    const bool done = _data.todoEnabled && _data.todoDone;
    // A node shown for the first time, or one without a checkbox, takes its final state at once.
    // The turn is animated when the same node changes between done and not done.
    if (!sameNode || !_data.todoEnabled) {
        _todoTurn.reset();
        _todoChecked = done ? 1 : 0;
    } else if (done != wasDone) {
        animateTodo(done);
    }
    _context = context;
    // bind reads the controller from _context, so the context is stored first.
    bind();
    // After the frame: an edit asked for this node before its view existed.
    QTimer::singleShot(0, _listener.get(), [this] { checkEditRequest(); });
}

void MindmapNodeView::animateTodo(bool done) {
    if (!_todoTurn) {
        _todoTurn = std::make_unique<QVariantAnimation>();
        _todoTurn->setDuration(kTodoAnimationMs);
        QObject::connect(_todoTurn.get(), &QVariantAnimation::valueChanged, _listener.get(), [this](const QVariant &v) {
            _todoChecked = v.toDouble();
            requestRepaint();
        });
    }
    _todoTurn->stop();
    // Starting from the value now on screen keeps a reversal smooth: unchecking at 0.6 runs from
    // 0.6 back to 0. The default start policy does not delete the animation, so the unique_ptr
    // stays its sole owner and it can be reused.
    _todoTurn->setStartValue(_todoChecked);
    _todoTurn->setEndValue(done ? 1.0 : 0.0);
    _todoTurn->start();
}

void MindmapNodeView::bind() {
    MindmapActions *actions = MindmapActions::of(_context.controller);
    // Updates arrive repeatedly, and this keeps the existing connection and registration when the
    // actions object is the same.
    if (actions == _actions && _focusToken)
        return;
    unbind();
    _actions = actions;
    if (!actions)
        return;
    QObject::connect(actions, &MindmapActions::editRequestChanged, _listener.get(), [this] { checkEditRequest(); });
    _focusToken = actions->registerNodeFocusRequester(_id, [] {});
}

void MindmapNodeView::unbind() {
    if (_actions && _focusToken)
        _actions->unregisterNodeFocusRequester(_id, *_focusToken);
    // Disconnects just this view's listener, and leaves other receivers of the same actions object
    // connected.
    if (_actions)
        QObject::disconnect(_actions, nullptr, _listener.get(), nullptr);
    _focusToken.reset();
    _actions.clear();
}

void MindmapNodeView::checkEditRequest() {
    if (!_actions)
        return;
    const MindmapEditRequestPtr request = _actions->editRequest();
    // Every bound view hears about each request, and the one whose id matches acts on it.
    // Consuming the request afterwards keeps the signal and the delayed check in update from both
    // starting an edit.
    if (!request || request->nodeId != _id)
        return;
    _actions->beginEditing(_id);
    _actions->consumeEditRequest(request);
}

MindmapResolvedNodeStyle MindmapNodeView::style() const {
    if (_actions)
        return _actions->styleForNode(_id);
    // Without an actions object the node falls back to the minimal theme, with depth 0 for a root
    // and 1 for any other node.
    const MindmapThemeNodeContext c =
        MindmapThemeNodeContext::fromNodeData(_data, _data.isRoot ? 0 : 1, static_cast<int>(_data.order));
    return MindmapThemeController::styleForTheme(MindmapThemes::minimal(), c);
}

bool MindmapNodeView::isDragged() const {
    return _actions && _actions->dragSession().isActive() && _actions->dragSession().isMoving(_id);
}

void MindmapNodeView::paint(QPainter &painter, QSizeF size) {
    // pointerPress has no size of its own and lays the content out with the one last painted.
    _size = size;
    const MindmapResolvedNodeStyle s = style();
    const QRectF box(QPointF(), size);
    painter.save();
    if (isDragged())
        painter.setOpacity(painter.opacity() * kDraggedOpacity);
    if (_context.detail == CanvasWidgetRenderDetail::color) {
        // At this level of detail the frame stands alone, with a fixed border of 1.5 and no
        // shadow, and no text is measured.
        paintMindmapNodeFrame(painter, box, s, 1.5, false);
        painter.restore();
        return;
    }
    paintMindmapNodeFrame(painter, box, s);
    const MindmapNodeContentLayout content = layoutMindmapNodeContent(_data, s, size);
    const QColor ink = QColor::fromRgba(s.textStyle.color);
    if (content.todoBox)
        paintTodoBox(painter, *content.todoBox, ink, _todoChecked);
    if (content.linkButton)
        paintLinkIcon(painter, *content.linkButton, ink);
    painter.save();
    painter.translate(content.text.topLeft());
    painter.scale(content.scale, content.scale);
    const TextStyle ts = textStyleOf(s.textStyle);
    // The label was measured before scaling, so its width is brought back to that size for the
    // scaled painter. The strike lines below use the same coordinates.
    const double unscaledWidth = content.text.width() / content.scale;
    const TextPainter text(content.label, ts, *ts.fontSize, ink, TextAlign::center, std::max(1.0, unscaledWidth));
    text.paint(painter, QPointF());
    if (_data.todoEnabled && _data.todoDone) {
        painter.setPen(QPen(ink, 1.2));
        const double lineH = text.height() / std::max(1, text.lineCount());
        for (int i = 0; i < text.lineCount(); ++i) {
            // Strikes each line slightly below its middle: two lines in a height of 40 are struck
            // at 11 and 31. The strike spans the width of the text block, not of each single line.
            const double y = lineH * (i + 0.55);
            painter.drawLine(QPointF(0, y), QPointF(unscaledWidth, y));
        }
    }
    painter.restore();
    painter.restore();
}

void MindmapNodeView::pointerPress(int, QPointF local) {
    CanvasController *canvas = _context.controller;
    if (!canvas)
        return;
    if (_actions && _actions->editingNodeId())
        return;
    const MindmapNodeContentLayout content = layoutMindmapNodeContent(_data, style(), _size);
    // Presses on the checkbox or the link return before the tap is recorded, so they neither
    // select the node nor count towards a double tap. Without an actions object, a press on the
    // checkbox is treated like one on the rest of the node.
    if (_actions && content.todoBox && content.todoBox->contains(local)) {
        _actions->toggleNodeTodoDone(_id);
        return;
    }
    if (content.linkButton && content.linkButton->contains(local)) {
        openLink();
        return;
    }
    const qint64 now = mindmapNodeClock()();
    // Positions are compared on the board, so the slop means the same at every zoom.
    const bool doubleTap = _lastTap && now - _lastTap->first <= kDoubleTapMs &&
                           QLineF(_lastTap->second, local).length() <= kDoubleTapSlop;
    _lastTap = std::make_pair(now, local);
    canvas->setSelection({_id});
    if (doubleTap) {
        // Forgetting the tap makes a third quick press start a new pair instead of a second double
        // tap.
        _lastTap.reset();
        if (_actions)
            _actions->beginEditing(_id);
    }
}

namespace {
// The parameters are taken by value because the coroutine can outlive the view and the call that
// started it. The QPointer turns null if the actions object is destroyed during the wait, and the
// local shared_ptr keeps the opener alive until the result arrives.
QCoro::Task<> openMindmapLink(QUrl url, QPointer<MindmapActions> actions, QString id) {
    const std::shared_ptr<MindmapLinkOpener> opener = MindmapLinkOpenerHolder::current();
    QCoro::Task<bool> opening = opener->open(url);
    const bool opened = co_await std::move(opening);
    if (!opened && actions)
        Q_EMIT actions->linkOpenFailed(id);
}
} // namespace

void MindmapNodeView::openLink() {
    if (!_data.linkUrl)
        return;
    const QUrl url = mindmapLinkUrl(*_data.linkUrl);
    if (!url.isValid())
        return;
    fireAndForget(openMindmapLink(url, _actions, _id));
}

std::unique_ptr<CanvasEmbeddedView> MindmapNodeBuilder::build(const CanvasWidgetElement &element,
                                                              const CanvasWidgetBuildContext &context) {
    return std::make_unique<MindmapNodeView>(element, context);
}

} // namespace zorv::draw
