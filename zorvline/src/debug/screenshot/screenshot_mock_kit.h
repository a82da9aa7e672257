#pragma once
// The small kit the mock screens are made of: the colours of the mock look
// (from the theme's colour scheme of the view context), a painted box (fill or
// gradient, hairline sides, corner radii, the shadows of its child boxes) and a
// painted text (single line cut with an ellipsis, or wrapped with a line
// height). Colours are worked out when a mock is built; a mock is built anew
// for every capture.
#include "kit/theme/color_scheme.h"
#include "kit/desktop/desktop_control_style.h"

#include <QColor>
#include <QFont>
#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace zorv::mock {

// Fixed colours of the mocks: they stay in the dark theme.
inline const QColor kGradientFrom{0x5B, 0x8D, 0xEF};
inline const QColor kGradientTo{0x4F, 0x6A, 0xF6};
inline const QColor kOnlineGreen{0x4C, 0xAF, 0x50};
inline const QColor kGreen{0x43, 0xA0, 0x47};
inline const QColor kBlue{0x1E, 0x88, 0xE5};
inline const QColor kOrange{0xFB, 0x8C, 0x00};
inline const QColor kRed{0xEF, 0x53, 0x50};
inline const QColor kPink{0xD8, 0x1B, 0x60};
inline const QColor kTagOrange{0xFF, 0xA7, 0x26};
inline const QColor kFolderSource{0xE8, 0x80, 0x4C};
inline const QColor kAccentBlue{0x4F, 0x6A, 0xF6};

// The colour at an alpha (0 to 1), replacing its own.
QColor withAlpha(QColor color, double alpha);

// The colours of the mock look in one theme.
struct Look {
    ColorScheme scheme;

    // The colour scheme that a view placed at the context is built with.
    static Look of(QWidget *context);
    QColor role(ArgbColor ColorScheme::*member, std::optional<double> alpha = std::nullopt) const;

    bool dark() const { return scheme.brightness == Brightness::dark; }
    QColor surface() const { return role(&ColorScheme::surface); }
    QColor onSurface(std::optional<double> alpha = std::nullopt) const { return role(&ColorScheme::onSurface, alpha); }
    QColor onSurfaceVariant() const { return role(&ColorScheme::onSurfaceVariant); }
    QColor primary(std::optional<double> alpha = std::nullopt) const { return role(&ColorScheme::primary, alpha); }
    QColor onPrimary() const { return role(&ColorScheme::onPrimary); }
    QColor highest(std::optional<double> alpha = std::nullopt) const {
        return role(&ColorScheme::surfaceContainerHighest, alpha);
    }
    QColor outlineVariant(std::optional<double> alpha = std::nullopt) const {
        return role(&ColorScheme::outlineVariant, alpha);
    }
    QColor error(std::optional<double> alpha = std::nullopt) const { return role(&ColorScheme::error, alpha); }
    // Roles, times, descriptions, counts.
    QColor secondary() const { return onSurface(0.6); }
    // A 1 px line.
    QColor hairline() const { return outlineVariant(0.3); }
    // The soft card shadow: the shadow colour at 8 %, 1 px down, 4 px blur.
    BoxShadow softShadow() const;
};

struct BoxStyle {
    QColor fill = Qt::transparent;
    std::optional<QColor> gradientTo; // left to right from `fill`
    QColor border = Qt::transparent;
    double borderWidth = 1;
    // The sides that get the border: all of them draw a rounded outline, fewer draw straight lines.
    Qt::Edges edges = Qt::TopEdge | Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge;
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    // Painted by the box's parent box, under the box.
    std::optional<BoxShadow> shadow;

    BoxStyle &radius(double r) {
        topLeft = topRight = bottomRight = bottomLeft = r;
        return *this;
    }
};

// A painted rectangle that holds other views in a layout. It draws the shadows of its child
// boxes before they paint, so a shadow is never cut off by the child's own rectangle.
class Box : public QWidget {
    Q_OBJECT
public:
    explicit Box(BoxStyle style = {}, QWidget *parent = nullptr);
    const BoxStyle &style() const { return _style; }
    // A row or column layout on the box with these margins and spacing.
    QHBoxLayout *row(QMargins margins = {}, int spacing = 0);
    QVBoxLayout *column(QMargins margins = {}, int spacing = 0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BoxStyle _style;
};

struct TextStyle {
    double pixelSize = 14;
    QFont::Weight weight = QFont::Normal;
    QColor color;
    bool monospace = false;
    // 0: one line, cut with an ellipsis when too narrow; n > 0: wrapped to at most n lines,
    // the last cut with an ellipsis; -1: wrapped without a limit.
    int maxLines = 0;
    double lineHeight = 0; // a factor of the pixel size; 0: the font's own
    double letterSpacing = 0;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// A painted text; wrapped texts take their height from their width.
class Text : public QWidget {
    Q_OBJECT
public:
    Text(QString text, TextStyle style, QWidget *parent = nullptr);
    const QString &text() const { return _text; }
    const TextStyle &style() const { return _style; }
    QFont textFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return _style.maxLines != 0; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double lineStep() const;
    QString _text;
    TextStyle _style;
};

// Shorthands for the common views.
Text *text(const QString &content, double pixelSize, QColor color, QFont::Weight weight = QFont::Normal);
Box *box(const BoxStyle &style);
// A box with a hairline on the given sides, on the theme's surface when `surface` is set.
Box *hairlineBox(const Look &look, Qt::Edges edges, bool surface = false);
// A 1 px line across (or, vertical, down) in the colour.
QWidget *line(QColor color, bool vertical = false);
// A fixed-size square holding a Lucide icon of `iconSize` in the colour, centred, on a box.
Box *iconTile(const QString &icon, double iconSize, QColor iconColor, double side, QColor fill, double radius);
// A Lucide icon view of that size and colour.
QWidget *icon(const QString &name, double size, QColor color);
// A pill: the label (and an optional leading view) on a tinted, rounded box.
Box *pill(const QString &label, double pixelSize, QFont::Weight weight, QColor textColor, QColor fill, double radius,
          QColor border = Qt::transparent, QMargins padding = {8, 3, 8, 3});
// A filled circle with the first character of a name: the avatar of the mock look.
QWidget *avatar(const QString &name, QColor color, double radius, double letterSize);
// The unread badge: the count on the error colour, drawn as a circle or as a rounded rectangle.
QWidget *unreadBadge(const Look &look, int count, bool circle);
// A page: the whole area on the theme's surface colour.
Box *page(const Look &look);
// A layout that places its items left to right and wraps them onto new rows.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr, int spacing = 8, int rowSpacing = 8);
    ~FlowLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    // Each row centred in the width instead of starting at the left.
    void setCentred(bool centred) { _centred = centred; }

private:
    int arrange(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> _items;
    int _spacing, _rowSpacing;
    bool _centred = false;
};

// A view whose content keeps its own height from the top, whatever the view's height: a view
// lower than its content loses the lower part, and one higher shows its fill below. Centred,
// the content stands in the middle instead, its top-left never above or left of the view's.
class TopAnchored : public Box {
    Q_OBJECT
public:
    // The content is `contentWidth` wide (the view's width when 0).
    TopAnchored(BoxStyle style, QWidget *content, int contentWidth = 0, bool centred = false);
    QWidget *content() const { return _content; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void place();
    QWidget *_content;
    int _contentWidth;
    bool _centred;
};

// A vertical scroll area around the content, without frame or background of its own.
QWidget *scrolling(QWidget *content);
// Adds a flexible space to a box layout.
void stretch(QBoxLayout *layout, int factor = 1);

} // namespace zorv::mock
