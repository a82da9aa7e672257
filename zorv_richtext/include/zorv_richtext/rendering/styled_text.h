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

// A span is a handle to immutable shared data: copies are cheap, and two spans made from the
// same one compare equal without walking their trees.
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

    Kind kind() const;
    const QString &textValue() const;
    const std::optional<TextStyleSpec> &style() const;
    const std::vector<InlineSpan> &children() const;
    PlaceholderAlignment alignment() const;
    const std::optional<PlaceholderSize> &measuredSize() const;
    // The view a placeholder draws; none for text and for placeholders without one.
    const std::shared_ptr<const InlinePlaceholderView> &view() const;
    void setView(std::shared_ptr<const InlinePlaceholderView> view);

    // The text with one U+FFFC per placeholder.
    QString plainText() const;
    // Whether both are copies of one span (then they are equal).
    bool sharesDataWith(const InlineSpan &other) const { return _d == other._d; }

    // Deep: the whole tree (spans that share their data are equal at once).
    friend bool operator==(const InlineSpan &a, const InlineSpan &b);

private:
    struct Data;
    const Data &data() const;
    std::shared_ptr<const Data> _d; // none: an empty text span without a style
};

struct InlineSpan::Data {
    Kind kind = Kind::text;
    QString text;
    std::optional<TextStyleSpec> style;
    std::vector<InlineSpan> children;
    PlaceholderAlignment alignment = PlaceholderAlignment::middle;
    std::optional<PlaceholderSize> measuredSize;
    InlinePlaceholderViewRef view;
    friend bool operator==(const Data &, const Data &) = default;
};

inline const InlineSpan::Data &InlineSpan::data() const {
    static const Data empty;
    return _d ? *_d : empty;
}
inline InlineSpan::Kind InlineSpan::kind() const { return data().kind; }
inline const QString &InlineSpan::textValue() const { return data().text; }
inline const std::optional<TextStyleSpec> &InlineSpan::style() const { return data().style; }
inline const std::vector<InlineSpan> &InlineSpan::children() const { return data().children; }
inline PlaceholderAlignment InlineSpan::alignment() const { return data().alignment; }
inline const std::optional<PlaceholderSize> &InlineSpan::measuredSize() const { return data().measuredSize; }
inline const std::shared_ptr<const InlinePlaceholderView> &InlineSpan::view() const { return data().view.view; }
inline bool operator==(const InlineSpan &a, const InlineSpan &b) { return a._d == b._d || a.data() == b.data(); }

} // namespace zorv::richtext
