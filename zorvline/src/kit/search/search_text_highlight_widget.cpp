/*
 * Cuts a text into plain and highlighted spans around the occurrences of a keyword and hands them
 * to the base text widget. The search runs on case-folded copies, while the spans are cut from the
 * given text at the same offsets, so foldCase() must never change a length. The setters store
 * their values in `_settings` and build the spans again from there.
 */
#include "kit/search/search_text_highlight_widget.h"
#include "moc_search_text_highlight_widget.cpp"

#include <QFontMetricsF>

#include <cmath>

namespace zorv {

QString SearchTextHighlightWidget::foldCase(const QString &text) {
    QString out = text;
    QChar *data = out.data();
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n;) {
        // A surrogate pair is folded as one code point and written back only if the result needs
        // two units too, which keeps the length.
        if (data[i].isHighSurrogate() && i + 1 < n && data[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(data[i], data[i + 1]);
            const char32_t lower = QChar::toLower(code);
            if (QChar::requiresSurrogates(lower)) {
                data[i] = QChar(QChar::highSurrogate(lower));
                data[i + 1] = QChar(QChar::lowSurrogate(lower));
            }
            i += 2;
            continue;
        }
        char32_t lower = QChar::toLower(char32_t(data[i].unicode()));
        // Reached when the one-character mapping changed nothing although the letter is upper or
        // title case; letters without case skip the string conversion.
        if (lower == data[i].unicode() && (data[i].isUpper() || data[i].isTitleCase())) {
            // A letter whose lower case is longer ("İ" → "i" and a combining dot): its first letter.
            const QString full = QString(data[i]).toLower();
            if (!full.isEmpty() && !full.at(0).isSurrogate())
                lower = full.at(0).unicode();
        }
        if (!QChar::requiresSurrogates(lower))
            data[i] = QChar(char16_t(lower));
        ++i;
    }
    return out;
}

QList<TextSpan> SearchTextHighlightWidget::highlightSearchKeyword(const QColor &highlightColor, const QColor &textColor,
                                                                  const QString &text, const QString &keyword,
                                                                  std::optional<int> leadInLength) {
    QList<TextSpan> spans;
    if (keyword.isEmpty()) {
        // Nothing to find: searching for it would never move on.
        spans.append({text, textColor, std::nullopt});
        return spans;
    }
    const QString lowerText = foldCase(text);
    const QString lowerKeyword = foldCase(keyword);
    // Folding keeps lengths, so the keyword's own size is also the size of the hit in the text.
    const qsizetype length = keyword.size();
    qsizetype position = 0;
    bool first = true;
    while (position < text.size()) {
        // Each search starts behind the previous hit, so hits do not overlap: "aa" in "aaa" is
        // found once, at 0.
        const qsizetype at = lowerText.indexOf(lowerKeyword, position);
        if (at < 0)
            break;
        QString before;
        // Only the text before the first hit is shortened, and only when it is longer than the
        // lead-in. For "abcdefgh" with keyword "g" and a lead-in of 3, the hit is at 6 and the
        // part before it becomes "...def".
        if (first && leadInLength && at > *leadInLength) {
            // A negative lead-in counts as 0 and leaves just the dots.
            const int lead = std::max(0, *leadInLength);
            before = QStringLiteral("...") + text.mid(at - lead, lead);
        } else {
            before = text.mid(position, at - position);
        }
        // Added even when empty, so a hit at the very start is preceded by an empty plain span.
        spans.append({before, textColor, std::nullopt});
        position = at + length;
        spans.append({text.mid(at, length), std::nullopt, highlightColor});
        first = false;
    }
    if (position < text.size())
        spans.append({text.mid(position), textColor, std::nullopt});
    return spans;
}

SearchTextHighlightWidget::SearchTextHighlightWidget(Settings settings, QWidget *parent)
    : DesktopText(QString(), parent), _settings(std::move(settings)) {
    applyTextStyle();
    setMaxLines(std::max(1, _settings.maxLines));
    setSpans(highlightSearchKeyword(_settings.highlightColor, _settings.textColor, _settings.text, _settings.keyword,
                                    _settings.leadInLength));
}

} // namespace zorv

namespace zorv {

void SearchTextHighlightWidget::applyTextStyle() {
    // The occurrences have no colour of their own: they take the text colour given here, never
    // a palette colour, which a theme switched while the program runs may leave behind.
    const double size = _settings.fontSize;
    // Size and colour are copied into the builder, which therefore does not see later changes of
    // `_settings`; setColours() has to call applyTextStyle() again.
    const QColor color = _settings.textColor;
    setStyleBuilder([size, color](const DesktopTheme &) {
        DesktopTextStyle s;
        s.size = size;
        if (color.isValid())
            s.color = color;
        return s;
    });
}

QSize SearchTextHighlightWidget::sizeHint() const {
    if (maxLines() == 1)
        return DesktopText::sizeHint();
    // The height follows from the assumed width, so the two belong together and are returned as a
    // pair.
    const int width = int(std::ceil(40 * QFontMetricsF(textFont()).averageCharWidth()));
    return QSize(width, heightForWidth(width));
}

void SearchTextHighlightWidget::setColours(const QColor &highlightColor, const QColor &textColor) {
    _settings.highlightColor = highlightColor;
    _settings.textColor = textColor;
    applyTextStyle();
    setSpans(highlightSearchKeyword(_settings.highlightColor, _settings.textColor, _settings.text, _settings.keyword,
                                    _settings.leadInLength));
}

void SearchTextHighlightWidget::setKeyword(const QString &keyword) {
    if (keyword == _settings.keyword)
        return;
    _settings.keyword = keyword;
    setSpans(highlightSearchKeyword(_settings.highlightColor, _settings.textColor, _settings.text, _settings.keyword,
                                    _settings.leadInLength));
}

void SearchTextHighlightWidget::setTextAndKeyword(const QString &text, const QString &keyword) {
    // Both must be equal to skip the work: the same keyword in another text has its hits
    // elsewhere.
    if (text == _settings.text && keyword == _settings.keyword)
        return;
    _settings.text = text;
    _settings.keyword = keyword;
    setSpans(highlightSearchKeyword(_settings.highlightColor, _settings.textColor, _settings.text, _settings.keyword,
                                    _settings.leadInLength));
}

} // namespace zorv
