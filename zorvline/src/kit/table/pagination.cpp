/*
 * Computes which page buttons to show and turns them into widgets. buttonsFor is a pure function
 * of current page, total and window size, and describe prints its result as text. The widget
 * stores those three numbers, and rebuild replaces the whole row of buttons when setPages brings a
 * change. A press passes its target page to the callback; the widget does not move to that page
 * itself but waits for setPages.
 */
#include "kit/table/pagination.h"
#include "moc_pagination.cpp"

#include "kit/button/hover_outline_button.h"
#include "kit/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zorv {

QString PaginationButton::text() const {
    switch (kind) {
    case Kind::previous: return QStringLiteral("<");
    case Kind::next: return QStringLiteral(">");
    case Kind::jumpBackward:
    case Kind::jumpForward: return QStringLiteral("…");
    case Kind::page: return QString::number(target);
    }
    return {};
}

// For page 5 of 10 with a window of 5, start is 3 and end is 7, and jumps lead to 2 and 9. The
// first and last page stand outside the window, hence the limits 2 and t - 1. Near the end the
// window shrinks: on page 10 it holds 8 and 9.
QList<PaginationButton> Pagination::buttonsFor(int c, int t, int w) {
    using K = PaginationButton::Kind;
    const int start = std::max(c - w / 2, 2);
    const int end = std::min(t - 1, start + w - 1);
    QList<PaginationButton> out;
    // On page 1 the target would be 0, which is no page, so the button is disabled; next is
    // treated likewise on the last page.
    out.append({K::previous, c - 1, false, c < 2});
    out.append({K::page, 1, c == 1, false});
    if (start >= 3)
        out.append({K::jumpBackward, std::max(c - w, 2), false, false});
    for (int p = start; p <= end; ++p)
        out.append({K::page, p, p == c, false});
    if (end > 1 && end < t - 1)
        out.append({K::jumpForward, std::min(t - 1, c + w), false, false});
    // With a single page, the button for page 1 already stands for the last one.
    if (t > 1)
        out.append({K::page, t, c == t, false});
    out.append({K::next, c + 1, false, c >= t});
    return out;
}

// The selected button gets square brackets and disabled ones round brackets: page 1 of 1 reads (<)
// [1] (>).
QString Pagination::describe(int current, int total, int window) {
    QStringList parts;
    for (const PaginationButton &b : buttonsFor(current, total, window)) {
        QString s = b.text();
        if (b.selected)
            s = u'[' + s + u']';
        if (b.disabled)
            s = u'(' + s + u')';
        parts << s;
    }
    return parts.join(u' ');
}

Pagination::Pagination(int current, int total, int window, std::function<void(int)> onChange, QWidget *parent)
    : QWidget(parent), _current(current), _total(total), _window(window), _onChange(std::move(onChange)) {
    setObjectName(QStringLiteral("Pagination"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rebuild();
}

void Pagination::setPages(int current, int total) {
    // Table builds call this on each pass; leaving early keeps the buttons, and with them their
    // hover state.
    if (current == _current && total == _total)
        return;
    _current = current;
    _total = total;
    rebuild();
}

void Pagination::rebuild() {
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    // A press can lead back here through the callback, so old buttons are deleted later, not while
    // their own handler may be running. Hiding them avoids showing both sets meanwhile.
    for (HoverOutlineButton *w : _widgets) {
        layout->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    _widgets.clear();
    _buttons = buttonsFor(_current, _total, _window);
    using K = PaginationButton::Kind;
    for (const PaginationButton &b : _buttons) {
        HoverOutlineButton::Settings s;
        // Copied out, because b refers into _buttons, which the next rebuild replaces.
        const int target = b.target;
        s.onPressed = [this, target] {
            if (_onChange)
                _onChange(target);
        };
        s.selected = b.selected;
        s.disabled = b.disabled;
        s.height = 40;
        switch (b.kind) {
        case K::previous:
            s.child = new LucideIcon(QStringLiteral("chevron-left"), 18);
            s.margin = QMargins(0, 0, 4, 0);
            break;
        case K::next:
            s.child = new LucideIcon(QStringLiteral("chevron-right"), 18);
            s.margin = QMargins(4, 0, 0, 0);
            break;
        case K::jumpBackward:
            s.child = new LucideIcon(QStringLiteral("ellipsis"), 18);
            s.hoverChild = new LucideIcon(QStringLiteral("chevrons-left"), 18);
            s.margin = QMargins(4, 0, 4, 0);
            break;
        case K::jumpForward:
            s.child = new LucideIcon(QStringLiteral("ellipsis"), 18);
            s.hoverChild = new LucideIcon(QStringLiteral("chevrons-right"), 18);
            s.margin = QMargins(4, 0, 4, 0);
            break;
        case K::page: {
            auto *label = new QLabel(QString::number(b.target));
            label->setAlignment(Qt::AlignCenter);
            s.child = label;
            s.margin = QMargins(4, 0, 4, 0);
            break;
        }
        }
        auto *w = new HoverOutlineButton(s, this);
        // Arrows and jumps show icons, so their text is kept as a property.
        w->setProperty("paginationText", b.text());
        layout->addWidget(w);
        _widgets.append(w);
    }
}

} // namespace zorv
