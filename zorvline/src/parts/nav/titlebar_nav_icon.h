#pragma once
// The title bar's icon set: the sidebar glyph drawn from its own vector shape,
// everything else a Lucide icon. Inside a DesktopButton the icon takes the
// button's icon colour for its current state; elsewhere black unless a colour is set.
#include <QColor>
#include <QWidget>

#include <optional>

namespace zorv {

enum class TitlebarNavIconType {
    sidebarExpanded,
    sidebarCollapsed,
    rightSidebarExpanded,
    rightSidebarCollapsed,
    back,
    forward,
    create,
    createRichText,
    createMindMap,
    createDrawBoard,
};

class TitlebarNavIcon : public QWidget {
    Q_OBJECT
public:
    explicit TitlebarNavIcon(TitlebarNavIconType type, double size = 20, QWidget *parent = nullptr);

    TitlebarNavIconType type() const { return _type; }
    double iconSize() const { return _size; }
    void setColor(std::optional<QColor> color);
    // The Lucide name of a type; empty for the two sidebar glyphs.
    static QString lucideName(TitlebarNavIconType type);
    // 1.8 for back and forward, 1.7 for the rest.
    static double strokeWidth(TitlebarNavIconType type);
    // The colour the icon paints with now.
    QColor currentColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TitlebarNavIconType _type;
    double _size;
    std::optional<QColor> _color;
};

} // namespace zorv
