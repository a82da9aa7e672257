#pragma once
// The popup of the slash menu: the controller's filtered items as tiles (icon, title,
// subtitle) with the highlighted one marked, a hint when nothing matches, and nothing at all
// while no trigger is open. A tile click highlights its item, then runs it.
#include "zorv_richtext/controller/change_notifier.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QWidget>

namespace zorv::richtext {

class SlashMenuController;

// The Material icon shown for an item's icon name.
QString slashMenuIconFor(const QString &iconName);

class ZorvSlashMenuOverlay final : public QWidget {
public:
    static constexpr double emptyStateMinHeight = 132;

    ZorvSlashMenuOverlay(SlashMenuController *controller, double minWidth, double maxWidth, double maxHeight,
                         EditorTheme theme = EditorTheme::light(), QWidget *parent = nullptr);
    ~ZorvSlashMenuOverlay() override;

    void setBounds(double minWidth, double maxWidth, double maxHeight);
    void rebuild();
    // Whether the menu shows (a trigger is open).
    bool isShowingMenu() const { return _surface != nullptr; }
    QWidget *surface() const { return _surface; }
    QWidget *emptyState() const { return _empty; }
    // The list's scroll thumb, shown only while the list scrolls; none without a list.
    QWidget *scrollThumb() const;
    // One tile per item, in order; the list makes its tiles as they come into view, and this
    // makes the rest.
    QList<QWidget *> tiles() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    SlashMenuController *_controller;
    ChangeNotifier::ListenerId _listener = 0;
    double _minWidth, _maxWidth, _maxHeight;
    EditorTheme _theme;
    QWidget *_surface = nullptr;
    QWidget *_empty = nullptr;
    QWidget *_thumb = nullptr;
    QWidget *_list = nullptr;
};

} // namespace zorv::richtext
