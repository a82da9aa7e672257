#pragma once
// Text of the desktop kit: spans (each with an optional colour and background)
// laid out with a line height, wrapped to the width, cut to a maximum number of
// lines with an ellipsis at the end. With one line it is the kit's one-line
// label cut with an ellipsis.
#include "kit/desktop/desktop_control_style.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class DesktopTextLayoutPool;

struct TextSpan {
    QString text;
    std::optional<QColor> color;      // none: the text style's colour
    std::optional<QColor> background; // none: no background
    bool operator==(const TextSpan &other) const = default;
};

class DesktopText : public QWidget {
    Q_OBJECT
public:
    using StyleBuilder = std::function<DesktopTextStyle(const DesktopTheme &)>;

    explicit DesktopText(const QString &text = {}, QWidget *parent = nullptr);
    DesktopText(const QString &text, StyleBuilder style, int maxLines = 1, QWidget *parent = nullptr);
    ~DesktopText() override;

    void setText(const QString &text);
    void setSpans(QList<TextSpan> spans);
    const QList<TextSpan> &spans() const { return _spans; }
    QString text() const;
    // Built from the current theme at every layout (and again on a theme change).
    void setStyleBuilder(StyleBuilder style);
    DesktopTextStyle textStyle() const;
    // 0: no limit.
    void setMaxLines(int maxLines);
    int maxLines() const { return _maxLines; }
    void setAlignment(Qt::Alignment alignment);

    // After layout at the current width: the lines shown and whether text was cut.
    int lineCount() const;
    bool isElided() const;
    QFont textFont() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Each text keeps its last few layouts (per width, font and line limit); off in tests that
    // compare with fresh layouts.
    static void setLayoutCacheEnabled(bool enabled);

    // Layouts shared by the texts of one view (the cards of a list made anew at each key): a
    // text whose spans, font, width, line limit and alignment one of them was laid out with
    // takes that layout, not a new one. Holds the last `capacity` layouts made or taken.
    static std::shared_ptr<DesktopTextLayoutPool> makeLayoutPool(int capacity = 256);
    void setLayoutPool(std::shared_ptr<DesktopTextLayoutPool> pool);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class DesktopTextLayoutPool;
    struct Layout;
    struct LayoutCache;
    Layout layoutFor(double width) const;
    void keepLayout(double width, const Layout &layout) const;
    void dropLayouts();

    QList<TextSpan> _spans;
    StyleBuilder _style;
    int _maxLines = 0;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignTop;
    mutable std::unique_ptr<LayoutCache> _layouts;
    std::shared_ptr<DesktopTextLayoutPool> _pool;
};

} // namespace zorv
