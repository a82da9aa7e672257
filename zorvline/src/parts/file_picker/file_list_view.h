#pragma once
// The entries of one folder: a table-like list on windows at least 600 wide, a
// card list on narrower ones, or a grid of tiles in either. One painted scroll
// area: only the entries in view are drawn, so folders of thousands open at once.
#include "parts/file_picker/file_item.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace zorv {

class AdaptiveFileListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Mode { empty, wideList, grid, cards };
    struct Settings {
        QList<FileItem> items;
        bool isGridView = false;
        std::function<void(const FileItem &)> onItemTap;
        std::function<void(const FileItem &)> onItemDoubleTap;
        QStringList selectedPaths;
        std::function<void(const FileItem &)> onToggleSelection;
    };
    static constexpr int wideHeaderHeight = 28;
    static constexpr int wideRowHeight = 40;
    static constexpr int cardHeight = 62;
    static constexpr int longPressMs = 500;

    explicit AdaptiveFileListView(Settings settings, QWidget *parent = nullptr);
    void setSettings(Settings settings);
    const Settings &settings() const { return _settings; }

    // The presentation for the window's width (the whole window, not this view).
    Mode mode() const;
    static Mode modeFor(int windowWidth, bool isGridView, bool empty);
    static int gridColumnsFor(double width);
    // The item's rectangle in viewport coordinates; null when out of range.
    QRect itemRect(int index) const;
    int itemAt(QPoint viewportPos) const;
    int hoveredIndex() const { return _hovered; }
    // The subtitle of a narrow card: "文件夹 · 09:05", "1.5 KB · 3天前", "文件", …
    static QString cardSubtitle(const FileItem &item, const QDateTime &now);
    // Scrolls so the item is in view.
    void ensureVisible(int index);
    // The entry the keys act on: arrows (and Home, End) move it, Enter taps it, Space
    // toggles its selection. -1 before the first key.
    int currentIndex() const { return _current; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateScrollRange();
    int contentHeight() const;
    void gridMetrics(int &columns, double &tileW, double &tileH) const;
    void paintWide(class QPainter &p, const QRect &clip);
    void paintGrid(QPainter &p, const QRect &clip);
    void paintCards(QPainter &p, const QRect &clip);
    void paintEmpty(QPainter &p);
    bool isSelected(const FileItem &item) const { return _settings.selectedPaths.contains(item.path); }
    // Under the pointer, or the keys' entry while the list has the focus.
    bool isHighlighted(int index) const { return index == _hovered || (index == _current && hasFocus()); }

    Settings _settings;
    int _hovered = -1;
    int _current = -1;
    int _pressed = -1;
    QPoint _pressPos;
    bool _longPressed = false;
    bool _afterDoubleClick = false;
    int _generation = 0;
    int _pressGeneration = -1;
    QTimer _longPress;
};

} // namespace zorv
