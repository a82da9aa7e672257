#pragma once
// The look of the desktop AI team pages: an employee name's accent colour,
// circular avatars, badge tones, the online badge, tonal icons, row and card
// surfaces, panel and field decorations, the list and detail text styles, the
// destructive button style and the loading indicator.
//
// No state: every colour is read from the desktop theme passed in (the palette
// of its preset, or the neutral tokens of its brightness), so the next paint
// after a theme change shows the new colours. The views made here resolve
// their colours from the current theme at every paint.
//
//   auto *a = DesktopAiTeamStyle::avatar(employee.name, 32, {.imageUrl = employee.avatar});
//   p.fillRect(r, DesktopAiTeamStyle::rowSurface(currentDesktopTheme(), hovered, selected));
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_control_style.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QPainter;

namespace zorv {

// The tone of a badge, in index order.
enum class DesktopAiTeamTone { primary, muted, blue, amber, rose, violet };

// "DesktopAiTeamTone." and the value's name.
QString desktopAiTeamToneName(DesktopAiTeamTone tone);

// A painted box: fill, border (all round, or only along the bottom) and corner radius.
struct DesktopAiTeamBoxDecoration {
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    double borderWidth = 0;
    double radius = 0;
    bool bottomBorderOnly = false;

    void paint(QPainter &painter, const QRectF &rect) const;
};

struct DesktopAiTeamAvatarOptions {
    std::optional<QColor> color;    // replaces the name's accent (fill and initial)
    std::optional<QString> imageUrl; // a picture covering the circle; the initial when empty or failing
};

class DesktopAiTeamStyle {
public:
    // The hash that gives a name the same accent on every run and device (30 bits, never 0).
    static std::uint32_t textHash(const QString &text);

    static QList<QColor> accentColors(const DesktopTheme &c);
    static QColor accentForText(const DesktopTheme &c, const QString &text);
    static QColor accentForIndex(const DesktopTheme &c, int index);
    static int accentIndexForText(const QString &text); // −1 for a blank text (the primary colour)
    static QColor toneColor(const DesktopTheme &c, DesktopAiTeamTone tone);

    // The first UTF-16 unit of the trimmed name upper-cased, "?" for a blank name.
    static QString avatarInitial(const QString &name);

    // Views (owned by the parent given, or by the layout they are put in).
    static QWidget *avatar(const QString &name, double size, const DesktopAiTeamAvatarOptions &options = {},
                           QWidget *parent = nullptr);
    static QWidget *onlineBadge(bool online, QWidget *parent = nullptr);
    static QWidget *badge(const QString &text, DesktopAiTeamTone tone, QWidget *parent = nullptr);
    // The colour is worked out at every paint (a theme token).
    static QWidget *tonalIcon(std::function<QColor(const DesktopTheme &)> color, const QString &icon,
                              double iconSize, double boxSize, QWidget *parent = nullptr);
    static QWidget *loadingIndicator(QWidget *parent = nullptr);

    static QColor rowSurface(const DesktopTheme &c, bool hovered, bool selected);
    static QColor cardSurface(const DesktopTheme &c);
    static DesktopAiTeamBoxDecoration softCardDecoration(const DesktopTheme &c);
    static DesktopAiTeamBoxDecoration panelHeaderDecoration(const DesktopTheme &c);
    static DesktopInputDecoration fieldDecoration(const DesktopTheme &c, const QString &label,
                                                  const std::optional<QString> &hintText = std::nullopt);
    static DesktopButtonStyle dangerActionButtonStyle(const DesktopTheme &c);
    // The palette's text colour on danger fills.
    static QColor dangerForegroundColor(const DesktopTheme &c);

    static DesktopTextStyle sidebarTitleStyle(const DesktopTheme &c, bool selected);
    static DesktopTextStyle sidebarDescriptionStyle(const DesktopTheme &c);
    static DesktopTextStyle sectionTitleStyle(const DesktopTheme &c);
    static DesktopTextStyle detailTitleStyle(const DesktopTheme &c);
    static DesktopTextStyle managementTitleStyle(const DesktopTheme &c);
    static DesktopTextStyle managementSubtitleStyle(const DesktopTheme &c);
    static DesktopTextStyle fieldLabelStyle(const DesktopTheme &c);

    // The hairline: white (dark) or black (light) at the alpha.
    static QColor line(const DesktopTheme &c, double alpha = 0.08);
};

// A row of the team's lists on the row surface: it follows the pointer's hover and is given
// whether it is selected; a primary click calls onTap, a secondary one onSecondaryTap.
class DesktopAiTeamRow : public QWidget {
    Q_OBJECT
public:
    explicit DesktopAiTeamRow(bool selected, QWidget *parent = nullptr);
    bool isHovered() const { return _hovered; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    QColor backgroundColor() const;

protected:
    // What the row shows of its selection beyond the surface.
    virtual void onSelectedChanged() {}
    virtual void onTap() {}
    virtual void onSecondaryTap(const QPointF &globalPos) { Q_UNUSED(globalPos); }
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool _selected;
    bool _hovered = false;
};

// The circular avatar made by DesktopAiTeamStyle::avatar.
class DesktopAiTeamAvatar : public QWidget {
    Q_OBJECT
public:
    DesktopAiTeamAvatar(QString name, double size, DesktopAiTeamAvatarOptions options, QWidget *parent = nullptr);
    const QString &name() const { return _name; }
    QString initial() const { return DesktopAiTeamStyle::avatarInitial(_name); }
    QColor accent() const;
    // The picture is shown (loaded and not failed).
    bool showsImage() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadImage();
    QString _name;
    double _size;
    DesktopAiTeamAvatarOptions _options;
    QImage _image;
};

} // namespace zorv
