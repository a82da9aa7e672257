#pragma once
// The phone control kit: the page frame, card, icon box, section label, action and info
// tiles, empty state and status pill that every phone page is drawn from. Each control is
// built from its settings alone and keeps no state; colours come from the theme's colour
// roles when the control paints, so a control made before it has a window still shows the
// window's theme.
#include <QColor>
#include <QIcon>
#include <QList>
#include <QMarginsF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace zorv {

// An icon name of the named-icon set, or a glyph icon drawn as it is.
using MobileIcon = std::variant<QString, QIcon>;

// The colour roles the kit paints with, read from the theme of a view's window.
struct MobileKitColors {
    QColor primary, error, surface, onSurface, onSurfaceVariant, outlineVariant, surfaceContainerHighest;
    static MobileKitColors of(const QWidget *context);
    // `color` with its opacity set to `percent` percent.
    static QColor at(QColor color, double percent);
};

// The kit's text styles (pixel sizes at a text scale of 1).
enum class MobileTextStyle { labelLarge, labelSmall, titleSmall, titleMedium, bodySmall, bodyMedium, caption };
QFont mobileKitFont(MobileTextStyle style, bool semiBold);

// Paints an icon centred in `target`: a name through the named-icon set, a glyph icon as it is.
void paintMobileIcon(QPainter &painter, const QRectF &target, const MobileIcon &icon, const QColor &color);
// A view of one icon at `size` in `color`.
QWidget *mobileAdaptiveIcon(const MobileIcon &icon, const QColor &color, double size, QWidget *parent = nullptr);

// The lines `text` takes at `width`, wrapped at words (anywhere inside a word too long for a
// line), at most `maxLines` (0: no limit) with the last one cut with an ellipsis.
QStringList mobileWrappedLines(const QString &text, const QFont &font, int width, int maxLines);
// What tells without a layout whether a text fits one line of a width: its advance without the
// spaces at its end (they hang past the line), unless it holds line breaks.
struct MobileOneLine {
    bool hasBreaks = false;
    double advance = 0;
    static MobileOneLine of(const QString &text, const QFont &font);
};
// How many lines mobileWrappedLines gives, laying the text out only when it cannot tell otherwise;
// `oneLine` is the text's when known (it does not depend on the width).
int mobileWrappedLineCount(const QString &text, const QFont &font, int width, int maxLines,
                           const MobileOneLine *oneLine = nullptr);

// Text in one of the kit's styles and a colour role, wrapped and cut with an ellipsis after
// `maxLines` lines (0: no limit).
class MobileKitText : public QWidget {
    Q_OBJECT
public:
    enum class Role { onSurface, onSurfaceVariant, error, primary, custom };
    MobileKitText(QString text, MobileTextStyle style, bool semiBold, Role role, int maxLines = 1,
                  QWidget *parent = nullptr);
    const QString &text() const { return _text; }
    void setText(const QString &text);
    void setColor(const QColor &color);
    // A font of the caller's own in place of the style's.
    void setTextFont(const QFont &font);
    void setAlignment(Qt::Alignment alignment);
    QColor color() const;
    // The lines shown at a width, the last one cut when the text is longer.
    QStringList shownLines(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    QFont _font;
    Role _role;
    std::optional<QColor> _color;
    int _maxLines;
    Qt::Alignment _alignment = Qt::AlignLeft;
    // The lines at the widths asked last: layouts ask the same widths many times.
    mutable QList<std::pair<int, QStringList>> _shownLinesCache;
};

// The card every tile uses: margin outside, a rounded box (radius 8) with a 1-pixel border
// and the padding inside; with `onTap` the whole card shows a press and calls it.
class MobileSurfaceCard : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QWidget *child = nullptr;
        std::function<void()> onTap;
        QMarginsF padding;
        QMarginsF margin;
        std::optional<QColor> color;       // default surface at 98 %
        // The fill resolved at each paint instead of `color`: the card follows a theme change.
        std::function<QColor(const QWidget *)> colorOf;
        std::optional<QColor> borderColor; // default outline-variant
    };
    explicit MobileSurfaceCard(Settings settings, QWidget *parent = nullptr);
    static constexpr double radius = 8;
    bool isTappable() const { return bool(_settings.onTap); }
    bool isPressed() const { return _pressed; }
    QColor fillColor() const;
    QColor borderColor() const;
    // The box inside the margin.
    QRectF boxRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    Settings _settings;
    bool _pressed = false;
};

// A square of `size` holding one icon; the fill defaults to the icon colour at 12 %.
class MobileIconBox : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        MobileIcon icon;
        std::optional<QColor> iconColor;       // default primary
        std::optional<QColor> backgroundColor; // default the icon colour at 12 %
        double size = 40;
        double iconSize = 24;
    };
    explicit MobileIconBox(Settings settings, QWidget *parent = nullptr);
    QColor iconColor() const;
    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Settings _settings;
};

// A section heading taking the free width of its row, with an optional view at its end.
class MobileSectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit MobileSectionLabel(const QString &text, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    MobileKitText *label() const { return _label; }

private:
    MobileKitText *_label;
};

// A tappable row that leads somewhere: icon box, title over subtitle, a chevron.
class MobileActionTile : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        MobileIcon icon;
        QString title;
        QString subtitle;
        std::function<void()> onTap;
        std::optional<QColor> iconColor;
    };
    explicit MobileActionTile(Settings settings, QWidget *parent = nullptr);
    MobileSurfaceCard *card() const { return _card; }

private:
    MobileSurfaceCard *_card;
};

// A row that shows a value: icon box, caption over the value (cut after `maxLines` lines),
// an optional trailing icon view; tappable when it has a callback.
class MobileInfoTile : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        MobileIcon icon;
        QString label;
        QString value;
        std::function<void()> onTap;
        QWidget *trailing = nullptr;
        std::optional<QColor> iconColor;
        int maxLines = 3;
    };
    explicit MobileInfoTile(Settings settings, QWidget *parent = nullptr);
    MobileSurfaceCard *card() const { return _card; }
    MobileKitText *valueText() const { return _value; }

private:
    MobileSurfaceCard *_card;
    MobileKitText *_value;
};

// The placeholder of an empty list, centred: icon box, title, message, optional button.
class MobileEmptyState : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        MobileIcon icon;
        QString title;
        QString message;
        QWidget *action = nullptr; // a filled button
    };
    explicit MobileEmptyState(Settings settings, QWidget *parent = nullptr);
    MobileSurfaceCard *card() const { return _card; }

private:
    MobileSurfaceCard *_card;
};

// A small badge: the pill colour at 12 % with a border at 28 %, an optional icon, the label.
class MobileStatusPill : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString label;
        std::optional<QColor> color; // default primary
        std::optional<MobileIcon> icon;
    };
    explicit MobileStatusPill(Settings settings, QWidget *parent = nullptr);
    QColor pillColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Settings _settings;
};

// The page frame: a 52-high title bar (surface at 96 %, a hairline below) with the leading
// back control, the title and the actions; the body; an optional bar docked at the bottom.
class MobileSettingsScaffold : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString title;
        // A line under the title, when not empty.
        QString subtitle;
        // A view in place of the title and subtitle texts, when given.
        QWidget *titleView = nullptr;
        QWidget *body = nullptr;
        QList<QWidget *> actions;
        QWidget *bottomBar = nullptr;
        // Given: the leading control is a back button calling it. None: a back arrow that pops
        // the route when a page lies below.
        std::function<void()> onBack;
    };
    explicit MobileSettingsScaffold(Settings settings, QWidget *parent = nullptr);
    static constexpr int titleBarHeight = 52;
    QWidget *titleBar() const { return _titleBar; }
    QWidget *backButton() const { return _back; }
    QWidget *actionsRow() const { return _actions; }
    QWidget *bottomBar() const { return _bottomBar; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *_titleBar;
    QWidget *_back = nullptr;
    QWidget *_actions = nullptr;
    QWidget *_bottomBar = nullptr;
    bool _defaultBack = false;
};

} // namespace zorv
