#pragma once
// The common header and search row of desktop sidebars: a section caption with
// an optional action, the same caption as a bar that folds its section (turning
// chevron, hover feedback), and a compact 30-high search field. None of them
// changes data on its own: folding, clearing and searching are the callbacks'.
#include "kit/theme/desktop_theme_context.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QVariantAnimation;

namespace zorv {

class DesktopButton;
class DesktopText;

// The text of a field, owned by the caller (who creates and disposes it).
class DesktopTextController : public QObject {
    Q_OBJECT
public:
    explicit DesktopTextController(QObject *parent = nullptr) : QObject(parent) {}
    const QString &text() const { return _text; }
    void setText(const QString &text);
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    QString _text;
};

class DesktopSidebarSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit DesktopSidebarSectionHeader(const QString &title, QWidget *action = nullptr, QWidget *parent = nullptr);
    DesktopText *title() const { return _title; }

private:
    DesktopText *_title;
};

class DesktopSidebarCollapsibleSectionHeader : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString title;
        bool collapsed = false;
        std::function<void()> onToggle;
        QWidget *action = nullptr; // an icon button
    };
    explicit DesktopSidebarCollapsibleSectionHeader(Settings settings, QWidget *parent = nullptr);

    // The caller's flag, arriving with each rebuild: the chevron turns to it over 140 ms.
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return _settings.collapsed; }
    bool isHovered() const { return _hovered; }
    bool isActionHovered() const { return _actionHovered; }
    // The chevron's turn now: −0.25 (pointing to the trailing side) collapsed, 0 (down) expanded.
    double chevronTurns() const { return _turns; }
    QVariantAnimation *chevronAnimation() const { return _turn; }
    // In the header's coordinates.
    QRectF barRect() const;
    QRectF titleRect() const;
    QRectF actionRect() const;
    static constexpr int turnMs = 140;
    static constexpr int hoverMs = 120;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHovered(bool hovered);
    void setActionHovered(bool hovered);
    Settings _settings;
    bool _hovered = false;
    bool _actionHovered = false;
    bool _pressed = false;
    double _turns = 0;
    double _hoverLevel = 0;  // 0..1, the bar's background fading in
    double _actionLevel = 0; // the action's background
    QVariantAnimation *_turn;
    QVariantAnimation *_hoverFade;
    QVariantAnimation *_actionFade;
};

class DesktopSidebarSearchField : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        DesktopTextController *controller = nullptr; // required, the caller's
        QString hint;
        std::function<void(const QString &)> onChanged;
        std::function<void(const QString &)> onSubmitted;
        std::function<void()> onClear;
        bool autofocus = false;
        bool neutral = false;
    };
    explicit DesktopSidebarSearchField(Settings settings, QWidget *parent = nullptr);

    QLineEdit *edit() const { return _edit; }
    DesktopButton *clearButton() const { return _clear; }
    bool isFocused() const { return _focused; }
    // Right padding: 8 while the text is empty, 0 while it is not.
    int rightPadding() const;
    QColor backgroundColor() const;
    QColor borderColor() const;
    QColor idleBorderColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncFromController();
    void applyColours();
    Settings _settings;
    QPointer<DesktopTextController> _controller;
    QLineEdit *_edit;
    DesktopButton *_clear;
    bool _focused = false;
    bool _shownOnce = false;
};

} // namespace zorv
