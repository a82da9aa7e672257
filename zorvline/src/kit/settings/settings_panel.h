#pragma once
// The building blocks of the settings pages: the card (SettingsPanel), the
// titled column (SettingsSection with its SettingsSectionTitle), the placeholder
// of an empty list (SettingsEmptyState) and the small tile before the window's
// title (SettingsDialogLeadingIcon). Plain views: the pages pass texts, icons
// and controls in.
#include "kit/settings/settings_controls.h"

#include <QList>
#include <QMarginsF>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace zorv {

class DesktopText;

class SettingsPanel : public SettingsPainted {
    Q_OBJECT
public:
    struct Settings {
        QWidget *child = nullptr;
        QMarginsF inset;
        bool highlighted = false;
        SettingsColor accentColor; // none: the palette's primary colour
    };
    explicit SettingsPanel(Settings settings, QWidget *parent = nullptr);

    QWidget *child() const { return _settings.child; }
    bool isHighlighted() const { return _settings.highlighted; }
    void setHighlighted(bool highlighted);
    QColor backgroundColor() const;
    QColor borderColor() const;
    double borderWidth() const;
    static constexpr double radius = 8;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Settings _settings;
};

class SettingsSectionTitle : public QWidget {
    Q_OBJECT
public:
    SettingsSectionTitle(const QString &title, const QString &subtitle, const QString &icon, QWidget *trailing = nullptr,
                         QWidget *parent = nullptr);
    DesktopText *title() const { return _title; }
    DesktopText *subtitle() const { return _subtitle; }
    QWidget *trailing() const { return _trailing; }
    void setSubtitle(const QString &text);
    // Below this width the trailing view goes under the title.
    static constexpr int wrapWidth = 340;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    DesktopText *_title;
    DesktopText *_subtitle;
    QWidget *_trailing;
    QHBoxLayout *_row = nullptr;
    QHBoxLayout *_below = nullptr;
    bool _wrapped = false;
};

class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(SettingsSectionTitle *title, const QList<QWidget *> &children, QWidget *parent = nullptr);
    SettingsSectionTitle *sectionTitle() const { return _title; }

private:
    SettingsSectionTitle *_title;
};

class SettingsEmptyState : public QWidget {
    Q_OBJECT
public:
    SettingsEmptyState(const QString &icon, const QString &title, const std::optional<QString> &description = std::nullopt,
                       QWidget *action = nullptr, QWidget *parent = nullptr);
    DesktopText *title() const { return _title; }
    DesktopText *description() const { return _description; }
    QWidget *action() const { return _action; }

private:
    DesktopText *_title;
    DesktopText *_description = nullptr;
    QWidget *_action;
};

class SettingsDialogLeadingIcon : public SettingsPainted {
    Q_OBJECT
public:
    SettingsDialogLeadingIcon(const QString &icon, SettingsColor color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    SettingsColor _color;
};

// A box of a colour: its fill and its line are the colour at two alphas (tags, notices, result boxes).
class SettingsTintBox : public SettingsPainted {
    Q_OBJECT
public:
    SettingsTintBox(SettingsColor color, double fillAlpha, double lineAlpha, double radius, double lineWidth = 1,
                    QWidget *parent = nullptr);
    void setColor(SettingsColor color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsColor _color;
    double _fill, _line, _radius, _width;
};

// An area that runs an action when clicked (toggle lines, links).
class SettingsTapArea : public QWidget {
    Q_OBJECT
public:
    explicit SettingsTapArea(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
};

// A tile of `side` with the icon in the colour on the colour at `alpha` (the icon tiles of rows and titles).
class SettingsIconTile : public SettingsPainted {
    Q_OBJECT
public:
    SettingsIconTile(const QString &icon, double side, double iconSize, double radius, SettingsColor color,
                     double alpha = 0.1, QWidget *parent = nullptr);
    void setAlpha(double alpha);
    void setIcon(const QString &icon);
    const QString &icon() const { return _icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    double _iconSize;
    double _radius;
    SettingsColor _color;
    double _alpha;
};

} // namespace zorv
