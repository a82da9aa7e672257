/*
 * Shows the search bar: a query field, a match counter and five buttons on a raised surface. The
 * find controller holds the state: edits and clicks go to it, and its listener calls sync, which
 * copies query, counts and options back into the widgets. Each sync ends in arrange, which places
 * the controls by hand in one row for the mobile layout or in wrapping rows otherwise. Resizing
 * and showing the panel run arrange again.
 */
#include "zorv_richtext/widgets/find_replace_panel.h"

#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/widgets/editor_tokens.h"
#include "widgets/material_icon_button.h"
#include "widgets/popup/editor_popup_menu_kit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zorv::richtext {

namespace {

constexpr int kInset = 8;
constexpr int kGap = 8;
constexpr int kButtonExtent = 40;
constexpr int kIconSize = 20;

// The raised, rounded surface the controls sit on; it places them itself.
class FindSurface final : public QWidget {
public:
    FindSurface(EditorTheme theme, QWidget *parent) : QWidget(parent), _theme(std::move(theme)) {
        setObjectName(QStringLiteral("zorv-find-replace-panel-surface"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // The container and outline-variant colours are optional in the theme; the plain surface
        // and outline colours stand in for them.
        paintPanelSurface(this, 8, _theme.surfaceContainer.value_or(_theme.surface), _theme.outlineVariant.value_or(_theme.outline));
    }

private:
    EditorTheme _theme;
};

} // namespace

ZorvFindReplacePanel::ZorvFindReplacePanel(ZorvFindReplaceController *controller, bool, std::function<void()> onClose,
                                           EditorTheme theme, QWidget *parent)
    : QWidget(parent), _onClose(std::move(onClose)), _theme(std::move(theme)) {
    setObjectName(QStringLiteral("zorv-find-replace-panel"));
    _surface = new FindSurface(_theme, this);

    _query = new QLineEdit(_surface);
    _query->setObjectName(QStringLiteral("zorv-find-query"));
    _query->setClearButtonEnabled(false);
    _query->setFont(popupBodyFont(_theme, 400));
    stylePanelTextField(_query, _theme,
                        QStringLiteral("border: 1px solid %1; border-radius: 4px; padding: 2px 4px;")
                            .arg(_theme.outline.name(QColor::HexArgb)));
    const QImage searchIcon =
        renderMaterialIcon(QStringLiteral("search"), 18, _theme.onSurfaceVariant.value_or(_theme.onSurface));
    _query->addAction(QIcon(QPixmap::fromImage(searchIcon)), QLineEdit::LeadingPosition);
    // textEdited fires for the user's typing but not for setText, so writing the controller's
    // query into the field does not send it back to the controller.
    connect(_query, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (_controller)
            _controller->setQuery(text);
    });

    _counter = new QLabel(_surface);
    _counter->setObjectName(QStringLiteral("zorv-find-counter"));
    _counter->setAlignment(Qt::AlignCenter);
    _counter->setFont(popupFont(_theme, 12, 500));
    setPanelLabelColor(_counter, _theme.onSurface);

    // The buttons are children of the surface, so the positions set in arrange are relative to it.
    // The key becomes the object name.
    auto button = [this](const char *key, const QString &icon, const QString &tooltip) {
        auto *b = new MaterialIconButton(icon, tooltip, kButtonExtent, kIconSize, _theme, _surface);
        b->setObjectName(QString::fromLatin1(key));
        return b;
    };
    _previous = button("zorv-find-previous", QStringLiteral("keyboard_arrow_up"), QStringLiteral("上一个匹配项"));
    _next = button("zorv-find-next", QStringLiteral("keyboard_arrow_down"), QStringLiteral("下一个匹配项"));
    _caseSensitive = button("zorv-find-case-sensitive", QStringLiteral("text_fields_outlined"), QStringLiteral("区分大小写"));
    _caseSensitive->setSelectedIcon(QStringLiteral("text_fields"));
    _wholeWord = button("zorv-find-whole-word", QStringLiteral("subject"), QStringLiteral("全字匹配"));
    _wholeWord->setSelectedIcon(QStringLiteral("short_text"));
    _close = button("zorv-find-close", QStringLiteral("close"), QStringLiteral("关闭"));

    connect(_previous, &QAbstractButton::clicked, this, [this] {
        if (_controller)
            _controller->previous();
    });
    connect(_next, &QAbstractButton::clicked, this, [this] {
        if (_controller)
            _controller->next();
    });
    // The new value is the opposite of the controller's option, not the button's checked state,
    // which the click has already changed.
    connect(_caseSensitive, &QAbstractButton::clicked, this, [this] {
        if (_controller)
            _controller->setOptions(!_controller->options().caseSensitive, std::nullopt);
        sync(); // the button's own toggle gives way to the controller's state
    });
    connect(_wholeWord, &QAbstractButton::clicked, this, [this] {
        if (_controller)
            _controller->setOptions(std::nullopt, !_controller->options().wholeWord);
        sync();
    });
    connect(_close, &QAbstractButton::clicked, this, [this] {
        if (_onClose)
            _onClose();
    });
    // This has to come last: with a controller it runs sync, which writes to all the widgets
    // created above.
    setController(controller);
}

// The listener captures this, so a controller that outlives the panel must not keep it.
ZorvFindReplacePanel::~ZorvFindReplacePanel() { unsubscribe(); }

QAbstractButton *ZorvFindReplacePanel::previousButton() const { return _previous; }
QAbstractButton *ZorvFindReplacePanel::nextButton() const { return _next; }
QAbstractButton *ZorvFindReplacePanel::caseSensitiveButton() const { return _caseSensitive; }
QAbstractButton *ZorvFindReplacePanel::wholeWordButton() const { return _wholeWord; }
QAbstractButton *ZorvFindReplacePanel::closeButton() const { return _close; }

// Zero stands for no subscription, which makes a repeated call harmless.
void ZorvFindReplacePanel::unsubscribe() {
    if (_controller && _listener)
        _controller->removeListener(_listener);
    _listener = 0;
}

void ZorvFindReplacePanel::setController(ZorvFindReplaceController *controller) {
    // Setting the same controller again must not subscribe twice. If it has no listener yet, the
    // call goes on and adds one.
    if (controller == _controller && (_listener || !controller))
        return;
    // Must run before _controller changes, because the listener has to be removed from the
    // controller it was added to.
    unsubscribe();
    _controller = controller;
    if (_controller)
        _listener = _controller->addListener([this] { sync(); });
    sync();
}

void ZorvFindReplacePanel::syncText(const QString &text) {
    // While the user types, field and query normally agree already; returning here keeps the
    // cursor where it is instead of sending it to the end.
    if (_query->text() == text)
        return;
    _query->setText(text);
    _query->setCursorPosition(int(text.size()));
    _query->deselect();
}

void ZorvFindReplacePanel::sync() {
    const int count = _controller ? _controller->matchCount() : 0;
    const int current = _controller ? _controller->currentIndex() : -1;
    syncText(_controller ? _controller->query() : QString());
    // The index counts from 0 and the label from 1: index 2 of 5 matches shows 3/5. A negative
    // index, for no current match, shows 0/5, and no controller gives 0/0.
    _counter->setText(QStringLiteral("%1/%2").arg(current >= 0 ? current + 1 : 0).arg(count));
    _previous->setEnabled(count > 0);
    _next->setEnabled(count > 0);
    _caseSensitive->setChecked(_controller && _controller->options().caseSensitive);
    _wholeWord->setChecked(_controller && _controller->options().wholeWord);
    // Without a close callback the button would do nothing, so it is disabled.
    _close->setEnabled(bool(_onClose));
    arrange();
}

void ZorvFindReplacePanel::arrange() {
    // The choice rests on the size of the whole window, not the panel's: the mobile layout applies
    // when the window's shorter side is under 600.
    _mobile = EditorTokens::resolve(this).isMobile;
    _query->setPlaceholderText(_mobile ? QStringLiteral("查找") : QString());
    const int fieldHeight = std::max(_query->sizeHint().height(), 32);
    const int rowHeight = std::max(fieldHeight, kButtonExtent);
    const int counterWidth = _mobile ? 48 : 56;
    QWidget *const buttons[] = {_previous, _next, _caseSensitive, _wholeWord, _close};
    const int inner = std::max(0, width() - 2 * kInset);
    int surfaceHeight = 0;
    if (_mobile) {
        // One row: the field takes what the counter and buttons leave.
        const int fixed = kGap + counterWidth + 5 * kButtonExtent;
        int x = kInset;
        // At a panel width of 390, inner is 374 and fixed is 8 + 48 + 200 = 256, which leaves 118
        // for the field; the last button then ends at 382, 8 from the edge. Below a width of 320
        // the field stays at 48.
        const int fieldWidth = std::max(48, inner - fixed);
        _query->setGeometry(x, kInset + (rowHeight - fieldHeight) / 2, fieldWidth, fieldHeight);
        x += fieldWidth + kGap;
        _counter->setGeometry(x, kInset, counterWidth, rowHeight);
        x += counterWidth;
        for (QWidget *b : buttons) {
            b->move(x, kInset + (rowHeight - kButtonExtent) / 2);
            x += kButtonExtent;
        }
        surfaceHeight = rowHeight + 2 * kInset;
    } else {
        // A wrapping row, 8 apart both ways, centred on the cross axis.
        struct Slot {
            QWidget *widget;
            int width;
            int height;
        };
        std::vector<Slot> slots = {{_query, 220, fieldHeight}, {_counter, counterWidth, rowHeight}};
        for (QWidget *b : buttons)
            slots.push_back({b, kButtonExtent, kButtonExtent});
        int x = 0;
        int y = 0;
        std::vector<Slot> line;
        // Places the collected line at the current y and empties it. It has to run before y moves
        // on, and once more after the loop for the last line.
        auto flush = [&] {
            int cx = kInset;
            for (const Slot &s : line) {
                s.widget->setGeometry(cx, kInset + y + (rowHeight - s.height) / 2, s.width, s.height);
                cx += s.width + kGap;
            }
            line.clear();
        };
        for (const Slot &s : slots) {
            // x already includes the gap before the next control. At a width of 500, inner is 484
            // and the close button would end at 524, so it wraps. The test for an empty line lets
            // a control wider than the row still be placed.
            if (!line.empty() && x + s.width > inner) {
                flush();
                y += rowHeight + kGap;
                x = 0;
            }
            line.push_back(s);
            x += s.width + kGap;
        }
        flush();
        surfaceHeight = y + rowHeight + 2 * kInset;
    }
    _surface->setGeometry(0, 0, width(), surfaceHeight);
    // arrange also runs from resizeEvent, and a new minimum can cause another resize. Setting it
    // only on a change lets that settle.
    if (minimumHeight() != surfaceHeight)
        setMinimumHeight(surfaceHeight);
    updateGeometry();
}

QSize ZorvFindReplacePanel::sizeHint() const {
    const int rowHeight = std::max(std::max(_query->sizeHint().height(), 32), kButtonExtent);
    // The desktop sum is 16 + 220 + 56 + 200 + 48 = 540, exactly the width at which arrange fits
    // everything in one row. Extra height from wrapping is not in the hint; the minimum height
    // carries it.
    const int width = _mobile ? 360 : 2 * kInset + 220 + 56 + 5 * kButtonExtent + 6 * kGap;
    return QSize(width, rowHeight + 2 * kInset);
}

void ZorvFindReplacePanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

void ZorvFindReplacePanel::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The panel may have come into another window, or the window may have changed size, since the
    // last pass, so the layout is chosen again.
    arrange();
}

} // namespace zorv::richtext
