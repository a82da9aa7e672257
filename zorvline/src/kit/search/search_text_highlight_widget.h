#pragma once
// A text in which every occurrence of a search keyword, ignoring case, is set on
// a highlight background. Before the first occurrence the text can be cut down
// to a short lead-in ("..." and the last characters before the hit), so the
// first hit shows in a clipped preview; the one-line form has no lead-in.
//
// Case is folded character by character (a letter whose lower case is longer
// takes the first letter of it), so the folded copy has the same length as the
// text and every offset found in it is right in the text as given ("İstanbul"
// folds to "istanbul", where the whole-text lower case has nine characters).
// An empty keyword matches nothing: the text is one plain span.
#include "kit/desktop/desktop_text.h"

#include <optional>

namespace zorv {

class SearchTextHighlightWidget : public DesktopText {
    Q_OBJECT
public:
    struct Settings {
        QString keyword;
        QString text;
        QColor highlightColor;
        double fontSize = 14;
        QColor textColor;
        int maxLines = 1;
        // None: the one-line form's rule (every part shown in full).
        std::optional<int> leadInLength;
    };
    explicit SearchTextHighlightWidget(Settings settings, QWidget *parent = nullptr);
    const Settings &settings() const { return _settings; }
    // New colours (after a theme change): the spans are made again.
    void setColours(const QColor &highlightColor, const QColor &textColor);
    // Another keyword in the same text: the spans are made again (nothing when it is the same).
    void setKeyword(const QString &keyword);
    // Another text and keyword (a card showing another result): the spans are made again.
    void setTextAndKeyword(const QString &text, const QString &keyword);

    // The spans of the text: parts in the text colour, occurrences (in the text's own letters)
    // on the highlight background with no colour of their own.
    static QList<TextSpan> highlightSearchKeyword(const QColor &highlightColor, const QColor &textColor,
                                                  const QString &text, const QString &keyword,
                                                  std::optional<int> leadInLength);
    // The text with each character folded to lower case, same length.
    static QString foldCase(const QString &text);
    // Wrapped on several lines, its preferred width is that of forty average characters (as a
    // wrapping label's), not the width of its lines unwrapped, which takes laying out the
    // whole text (up to thousands of characters a search card) for a layout that wraps it anyway.
    QSize sizeHint() const override;

private:
    void applyTextStyle();

    Settings _settings;
};

} // namespace zorv
