#pragma once
// The styled text of one text surface: a tree of text spans and inline placeholders
// (inline embeds drawn as views), each placeholder one character of the text.
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPointF;
class QRectF;

namespace zorv::richtext {

enum class TextDecorationStyle { solid, dotted };

struct TextStyleSpec {
    std::optional<double> fontSize; // logical pixels
    QStringList fontFamilies;
    std::optional<int> fontWeight; // 100 .. 900
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<bool> lineThrough;
    std::optional<qint64> color; // ARGB
    std::optional<qint64> background;
    std::optional<double> height; // line height as a factor of the font size
    std::optional<qint64> decorationColor; // ARGB; the text colour when none
    std::optional<TextDecorationStyle> decorationStyle;
    std::optional<double> decorationThickness;

    // The parent's values where this style sets none.
    TextStyleSpec inheritFrom(const TextStyleSpec &parent) const;
    friend bool operator==(const TextStyleSpec &, const TextStyleSpec &) = default;
};

enum class PlaceholderAlignment { baseline, aboveBaseline, belowBaseline, top, bottom, middle };

struct PlaceholderSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const PlaceholderSize &, const PlaceholderSize &) = default;
};

// A view drawn in a placeholder's box by the text surface that lays the placeholder out.
class InlinePlaceholderView {
public:
    virtual ~InlinePlaceholderView() = default;
    // Views of the same key draw the same, so a text whose views keep their keys keeps its layout.
    virtual QString key() const = 0;
    virtual void paint(QPainter &painter, const QRectF &box) const = 0;
    // A tap released on the view, its box given in global coordinates; true when it acted.
    virtual bool tap(const QRectF &globalBox, const QPointF &globalPoint) const { return false; }
};

struct InlinePlaceholderViewRef {
    std::shared_ptr<const InlinePlaceholderView> view;
    friend bool operator==(const InlinePlaceholderViewRef &a, const InlinePlaceholderViewRef &b) {
        if (!a.view || !b.view)
            return !a.view && !b.view;
        return a.view == b.view || a.view->key() == b.view->key();
    }
};

class InlineSpan {
public:
    enum class Kind { text, placeholder };

    static InlineSpan text(QString text, std::optional<TextStyleSpec> style = std::nullopt,
                           std::vector<InlineSpan> children = {});
    // An inline view whose size is estimated from its style's font size.
    static InlineSpan placeholder(PlaceholderAlignment alignment = PlaceholderAlignment::middle,
                                  std::optional<TextStyleSpec> style = std::nullopt);
    // An inline view that was measured (a formula, for example).
    static InlineSpan measuredWidget(PlaceholderSize size,
                                     PlaceholderAlignment alignment = PlaceholderAlignment::middle,
                                     std::optional<TextStyleSpec> style = std::nullopt);

    Kind kind() const { return _kind; }
    const QString &textValue() const { return _text; }
    const std::optional<TextStyleSpec> &style() const { return _style; }
    const std::vector<InlineSpan> &children() const { return _children; }
    PlaceholderAlignment alignment() const { return _alignment; }
    const std::optional<PlaceholderSize> &measuredSize() const { return _measuredSize; }
    // The view a placeholder draws; none for text and for placeholders without one.
    const std::shared_ptr<const InlinePlaceholderView> &view() const { return _view.view; }
    void setView(std::shared_ptr<const InlinePlaceholderView> view) { _view.view = std::move(view); }

    // The text with one U+FFFC per placeholder.
    QString plainText() const;

    // Deep: the whole tree.
    friend bool operator==(const InlineSpan &, const InlineSpan &) = default;

private:
    Kind _kind = Kind::text;
    QString _text;
    std::optional<TextStyleSpec> _style;
    std::vector<InlineSpan> _children;
    PlaceholderAlignment _alignment = PlaceholderAlignment::middle;
    std::optional<PlaceholderSize> _measuredSize;
    InlinePlaceholderViewRef _view;
};

} // namespace zorv::richtext
