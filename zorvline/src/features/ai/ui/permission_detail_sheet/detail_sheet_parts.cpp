/*
 * Builds the small widgets that detail sheets are made of and shows a finished panel as a
 * draggable sheet at the bottom of a window. The builders return widgets without a parent,
 * coloured from the theme at the time of the call, and the caller places them in a layout.
 * BottomSheetHost::present() covers the window with a dark layer, puts the panel on it and waits
 * for closed(). The two halves meet in the object name "sheetDragHandle", by which the host finds
 * the handles, so they must be in the panel before the host is made.
 */
#include "features/ai/ui/permission_detail_sheet/detail_sheet_parts.h"
#include "moc_detail_sheet_parts.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/chat_message_bubble/permission_request_card.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zorv {

using namespace card_parts;

namespace {
CardColors sheetColors() { return CardColors::of(currentDesktopTheme()); }
} // namespace

// A null pointer and a JSON null both read "null". Strings come without quotes, objects and arrays
// are indented by 2, and numbers and booleans are printed as JSON.
QString DetailSheetParts::formatValue(const Json *value) {
    if (!value || value->is_null())
        return QStringLiteral("null");
    // The replace handler puts a substitute character where a string holds invalid UTF-8. The
    // default handler would throw.
    if (value->is_object() || value->is_array())
        return QString::fromStdString(value->dump(2, ' ', false, Json::error_handler_t::replace));
    if (value->is_string())
        return value->get<QString>();
    return QString::fromStdString(value->dump());
}

// The dots come on top of the limit: "abcdefg" with a limit of 5 gives "abcde...", 8 characters. A
// text of exactly the limit is left as it is.
QString DetailSheetParts::cut(const QString &text, int limit) {
    return text.size() > limit ? text.left(limit) + QStringLiteral("...") : text;
}

QWidget *DetailSheetParts::dragHandle(int width) {
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("sheetDragHandle"));
    // The height is the sum of the 12 above, the bar's 4 and the 8 below. The whole area can be
    // grabbed, not just the thin bar.
    area->setFixedHeight(24);
    area->setCursor(Qt::SizeVerCursor);
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 12, 0, 8);
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("sheetDragBar"));
    bar->setFixedSize(width, 4);
    bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                           .arg(CardColors::css(CardColors::at(DesktopLayoutTokens::neutralFaintColor(currentDesktopTheme()), 0.4))));
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    return area;
}

QWidget *DetailSheetParts::copyButton(const QString &text) {
    const CardColors c = sheetColors();
    auto *button = new QPushButton(QStringLiteral("复制"));
    button->setObjectName(QStringLiteral("copyButton"));
    button->setIcon(QIcon(LucideIconRenderer::pixmap({QStringLiteral("copy"), 14, c.muted, std::nullopt, 2})));
    button->setIconSize({14, 14});
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("copyText", text);
    button->setStyleSheet(scaledTextCss(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 2px 6px; font-size: 12px; }"
                                         "QPushButton:hover { background: %2; border-radius: 6px; }")
                              .arg(CardColors::css(c.muted), CardColors::css(CardColors::at(c.onSurface, 0.08)))));
    // The text is captured by value, so the button copies what it was made with. The button is
    // also the context object, which ends the connection with it.
    QObject::connect(button, &QPushButton::clicked, button, [button, text] {
        QApplication::clipboard()->setText(text);
        PermissionRequestCard::showToast(button, QStringLiteral("已复制到剪贴板"));
    });
    return button;
}

QWidget *DetailSheetParts::infoRow(const QString &iconName, const QString &labelText, const QString &value) {
    const CardColors c = sheetColors();
    auto *w = new QWidget;
    auto *layout = row({icon(iconName, 14, c.muted), label(labelText + QStringLiteral(": "), {12, 500, c.muted})}, 6);
    layout->setAlignment(Qt::AlignTop);
    QLabel *v = label(value, {12, 400, c.text, true, true});
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->setObjectName(QStringLiteral("infoValue"));
    layout->addWidget(v, 1);
    // Setting the layout is what makes the icon and the labels children of the new widget, which
    // then owns them.
    w->setLayout(layout);
    return w;
}

QFrame *DetailSheetParts::section(std::optional<QColor> border) {
    const DesktopTheme &t = currentDesktopTheme();
    auto *frame = box(DesktopLayoutTokens::neutralSurfaceSoftColor(t),
                      border.value_or(DesktopLayoutTokens::neutralLineColor(t, 0.1)), 12);
    frame->setObjectName(QStringLiteral("sheetSection"));
    // The frame's style sheet selects it by its object name. After the rename above, the selector
    // has to follow or the fill and the border would no longer apply.
    frame->setStyleSheet(frame->styleSheet().replace(QStringLiteral("#cardBox"), QStringLiteral("#sheetSection")));
    return frame;
}

// A given colour tints both icon and title. Without one the title takes the text colour and the
// icon the muted one. The trailing widget is optional, is pushed to the right edge and becomes
// owned by the heading.
QWidget *DetailSheetParts::sectionHeading(const QString &iconName, const QString &title, std::optional<QColor> color,
                                          QWidget *trailing) {
    const CardColors c = sheetColors();
    auto *w = new QWidget;
    QLabel *t = label(title, {13, 600, color.value_or(c.text)});
    t->setObjectName(QStringLiteral("sectionTitle"));
    auto *layout = row({icon(iconName, 16, color.value_or(c.muted)), t}, 6);
    layout->addStretch();
    if (trailing)
        layout->addWidget(trailing);
    w->setLayout(layout);
    return w;
}

QWidget *DetailSheetParts::codeText(const QString &text, int pixelSize, int maxHeight) {
    const CardColors c = sheetColors();
    QLabel *l = label(text, {pixelSize, 400, c.text, true, true});
    l->setObjectName(QStringLiteral("codeText"));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Without a height limit the label itself is returned, otherwise a scroll area around it, so
    // callers can rely on a QWidget only.
    if (maxHeight <= 0)
        return l;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("codeScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(l);
    scroll->setMaximumHeight(maxHeight);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns the label's background fill on and would hide the
    // section's colour.
    l->setAutoFillBackground(false);
    return scroll;
}

QWidget *DetailSheetParts::keyValueLine(const QString &key, const QString &value) {
    const CardColors c = sheetColors();
    auto *w = new QWidget;
    QLabel *k = label(key, {11, 500, c.primary, true});
    k->setObjectName(QStringLiteral("argKey"));
    k->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 6px;")
                         .arg(CardColors::css(c.primary), CardColors::css(CardColors::at(c.primary, 0.1))));
    QLabel *v = label(value, {12, 400, c.text, true, true});
    v->setObjectName(QStringLiteral("argValue"));
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = row({k, v}, 8);
    layout->setAlignment(Qt::AlignTop);
    // Index 1 is the value, which takes the remaining width while the key keeps its own.
    layout->setStretch(1, 1);
    w->setLayout(layout);
    return w;
}

// --- the bottom sheet ---

BottomSheetHost::BottomSheetHost(QWidget *window, QWidget *panel, double initial, double minimum, double maximum)
    : QWidget(window), _panel(panel), _share(initial), _minimum(minimum), _maximum(maximum) {
    setObjectName(QStringLiteral("bottomSheetHost"));
    setFocusPolicy(Qt::StrongFocus);
    panel->setParent(this);
    // The host is not in a layout, so it watches the window to follow its size. Handles are looked
    // up once, here, and one added to the panel later would not drag.
    window->installEventFilter(this);
    for (QWidget *handle : panel->findChildren<QWidget *>(QStringLiteral("sheetDragHandle")))
        handle->installEventFilter(this);
    setGeometry(window->rect());
    place();
}

// Keeps the share within the limits while dragging. std::clamp needs the minimum to be no greater
// than the maximum.
void BottomSheetHost::setShare(double share) {
    _share = std::clamp(share, _minimum, _maximum);
    place();
}

void BottomSheetHost::place() {
    // With a height of 800 and a share of 0.6 the panel is 480 high and starts at 320. Its top is
    // computed from the rounded height, so it always ends at the bottom edge.
    const int h = int(height() * _share);
    _panel->setGeometry(0, height() - h, width(), h);
}

BottomSheetHost::~BottomSheetHost() {
    // A window that goes away takes the sheet with it: whoever waits is told.
    if (!_closed)
        Q_EMIT closed();
}

void BottomSheetHost::close() {
    if (_closed)
        return;
    // Set before anything else, so that a second close() returns early and the destructor does not
    // emit closed() again.
    _closed = true;
    hide();
    // The filter has to come off while the parent is still known, before setParent(nullptr).
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    setParent(nullptr);
    Q_EMIT closed();
    // Deletion is deferred because close() also runs from this widget's own mouse and key
    // handlers, which still have to return.
    deleteLater();
}

bool BottomSheetHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    if (watched != parent()) {
        // The handle also gets its move, resize and paint events: only a mouse event is one.
        if (event->type() == QEvent::MouseButtonPress) {
            // Global coordinates are used because the handle moves with the panel during the drag,
            // which would shift local ones.
            _dragStartY = int(static_cast<QMouseEvent *>(event)->globalPosition().y());
            _dragStartShare = _share;
            return true;
        }
        // A start of -1 means no drag is running, so such moves are ignored. The height check
        // guards the division below.
        if (event->type() == QEvent::MouseMove && _dragStartY >= 0 && height() > 0) {
            const double y = static_cast<QMouseEvent *>(event)->globalPosition().y();
            // Moving up enlarges the sheet: from a share of 0.5, going from y 600 to 520 at a
            // height of 800 gives 0.5 + 80 / 800 = 0.6.
            setShare(_dragStartShare - (y - _dragStartY) / height());
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            _dragStartY = -1;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BottomSheetHost::mousePressEvent(QMouseEvent *event) {
    // A tap on the scrim closes the sheet.
    if (!_panel->geometry().contains(event->position().toPoint()))
        close();
}

void BottomSheetHost::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

void BottomSheetHost::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Black at 82 of 255, about 32 percent, so the window stays visible behind the sheet.
    p.fillRect(rect(), QColor(0, 0, 0, 82));
}

// Takes over the panel in every case: without a window it is deleted and the task ends at once,
// otherwise the host owns it. The task completes when closed() is emitted, by close() or by the
// destructor when the window goes away.
QCoro::Task<> BottomSheetHost::present(QWidget *context, QWidget *panel, double initial, double minimum,
                                       double maximum) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        delete panel;
        co_return;
    }
    QPointer<BottomSheetHost> host(new BottomSheetHost(window, panel, initial, minimum, maximum));
    host->show();
    host->raise();
    // Escape reaches keyPressEvent() only while the focus is on the host or inside it.
    host->setFocus();
    co_await qCoro(host.data(), &BottomSheetHost::closed);
}

} // namespace zorv
