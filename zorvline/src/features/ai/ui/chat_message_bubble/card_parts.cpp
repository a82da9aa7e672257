/*
 * Builds the widgets that cards are made of, and helps a card follow the theme: followThemeChanges
 * schedules its rebuild callback and clearCardContent empties it for a new build. Colours are
 * written into widgets when they are made, so a new theme reaches them only through such a
 * rebuild. An eliding label keeps its uncut text in _full and derives the shown line from it again
 * at each resize.
 */
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "kit/theme/text_scale.h"

#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

namespace zorv::card_parts {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent), _full(text) {
    // Ignored width keeps the text's own length out of the layout, which alone decides where the
    // line is cut.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(text);
    refresh();
}

void ElidedLabel::setFullText(const QString &text) {
    // An equal text still goes through when the tooltip has been cleared, so the tooltip is
    // restored.
    if (text == _full && !toolTip().isEmpty())
        return;
    _full = text;
    setToolTip(text);
    refresh();
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    refresh();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::refresh() {
    QString line = _full;
    // Only the shown copy loses its line breaks; the tooltip and fullText() keep them.
    line.replace(u'\n', u' ');
    setText(fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, width())));
}

QFont monospaceFont(int pixelSize) {
    return richtext::fixedPitchFont(pixelSize);
}

QLabel *label(const QString &text, const TextStyle &style, QWidget *parent) {
    QLabel *l = style.elide ? new ElidedLabel(text, parent) : new QLabel(text, parent);
    const int pixels = scaledTextPixels(style.pixelSize);
    QFont font = style.monospace ? monospaceFont(pixels) : l->font();
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(style.weight));
    l->setFont(font);
    // Without this, QLabel's automatic detection could render text such as "<b>x</b>" as markup.
    l->setTextFormat(Qt::PlainText);
    if (style.wrap) {
        l->setWordWrap(true);
        l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    if (style.color)
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(CardColors::css(*style.color)));
    if (style.elide) // keep the font after setText
        l->setFont(font);
    return l;
}

QWidget *icon(const QString &name, double size, const QColor &color, QWidget *parent) {
    auto *view = new LucideIcon(name, size, color, std::nullopt, parent);
    // The fraction is dropped: a size of 13.5 gives a 13 pixel square.
    view->setFixedSize(int(size), int(size));
    return view;
}

QFrame *box(const QColor &background, std::optional<QColor> border, int radius, QWidget *parent) {
    auto *frame = new QFrame(parent);
    // The selector needs this name; it keeps the border off widgets placed inside the box.
    frame->setObjectName(QStringLiteral("cardBox"));
    frame->setStyleSheet(QStringLiteral("QFrame#cardBox { background: %1; border: %2; border-radius: %3px; }")
                             .arg(CardColors::css(background),
                                  border ? QStringLiteral("1px solid ") + CardColors::css(*border) : QStringLiteral("none"))
                             .arg(radius));
    return frame;
}

QHBoxLayout *row(std::initializer_list<QWidget *> widgets, int gap) {
    // Has no parent yet: the caller must install it on a widget or add it to another layout.
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    return layout;
}

void followThemeChanges(QWidget *card, std::function<void()> rebuild) {
    // A change of theme animates its colours frame by frame: one rebuild once they settle.
    auto *settle = new QTimer(card);
    settle->setSingleShot(true);
    // Each change restarts the wait: changes at 0, 16 and 32 ms give one rebuild at about 92 ms.
    settle->setInterval(60);
    QObject::connect(settle, &QTimer::timeout, card, std::move(rebuild));
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, settle,
                     qOverload<>(&QTimer::start));
}

void clearCardContent(QWidget *card) {
    // Direct children only, as each deletes its own descendants. The theme timer is no widget, so
    // it survives.
    for (QWidget *child : card->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    // A widget that still has a layout refuses a new one.
    delete card->layout();
}

} // namespace zorv::card_parts
