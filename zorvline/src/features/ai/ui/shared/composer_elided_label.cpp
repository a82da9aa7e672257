/*
 * Keeps the full text beside the label's shown text and cuts it anew whenever the text, the width
 * or the font changes.
 */
#include "features/ai/ui/shared/composer_elided_label.h"
#include "moc_composer_elided_label.cpp"

#include <QEvent>
#include <QFontMetrics>

namespace zorv {

ComposerElidedLabel::ComposerElidedLabel(QString text, QWidget *parent) : QLabel(parent), _full(std::move(text)) {
    // With the width hint ignored, a layout may make the label narrower than its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    elide();
}

void ComposerElidedLabel::setFullText(const QString &text) {
    _full = text;
    elide();
    updateGeometry();
}

// Measures the full text, not the cut one, so a label once cut still asks for its whole width. The
// 2 px are the ones elide() holds back.
QSize ComposerElidedLabel::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(_full) + 2, fm.height());
}

QSize ComposerElidedLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(QStringLiteral("…")) + 2, fm.height());
}

void ComposerElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    elide();
}

void ComposerElidedLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ComposerElidedLabel::elide() {
    // One line: line breaks of the text read as spaces.
    QString line = _full;
    line.replace(u'\n', u' ');
    const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, width() - 2));
    // Setting the text can trigger a new layout and so another resize; skipping an equal text ends
    // that circle.
    if (shown != text())
        QLabel::setText(shown);
}

} // namespace zorv
