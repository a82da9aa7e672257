#pragma once
// A strip of tabs with icon, title and close button. It keeps no state: the
// owner says which tabs exist and which is selected, and decides what a tap
// and a close do; the strip only draws and reports positions.
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QScrollArea;

namespace zorv {

struct ClosableTabItem {
    QString title;
    QString icon; // a Lucide name
};

class ClosableTabItemView;

class ClosableTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 38;

    struct Settings {
        QList<ClosableTabItem> tabs;
        int selectedIndex = -1; // outside the list: no tab selected
        std::function<void(int)> onSelectTab;
        std::function<void(int)> onCloseTab;
    };
    explicit ClosableTabBar(Settings settings, QWidget *parent = nullptr);

    const Settings &settings() const { return _settings; }
    QList<ClosableTabItemView *> tabViews() const { return _views; }
    QScrollArea *scrollArea() const { return _scroll; }
    QColor backgroundColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // A vertical wheel scrolls the strip sideways.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Settings _settings;
    QScrollArea *_scroll;
    QList<ClosableTabItemView *> _views;
};

// One tab: hover is its own; tap and close go to the callbacks.
class ClosableTabItemView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxTitleWidth = 120;

    ClosableTabItemView(ClosableTabItem item, bool selected, std::function<void()> onTap,
                        std::function<void()> onClose, QWidget *parent = nullptr);

    const ClosableTabItem &item() const { return _item; }
    bool isSelected() const { return _selected; }
    bool isHovered() const { return _hovered; }
    // Shown while the tab is selected or hovered.
    QWidget *closeButton() const { return _close; }
    QString shownTitle() const;
    bool titleIsBold() const;
    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);
    ClosableTabItem _item;
    bool _selected;
    bool _hovered = false;
    std::function<void()> _onTap;
    QWidget *_close;
    class TitleLabel;
    TitleLabel *_title;
};

} // namespace zorv
