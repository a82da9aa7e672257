#pragma once
// The tab bar of settings pages with several tabs, and the controller holding the
// selected tab (which the page keeps; the tab pages below the bar are the page's).
#include "kit/settings/settings_controls.h"

#include <QList>
#include <QObject>
#include <QWidget>

namespace zorv {

class SettingsTabController : public QObject {
    Q_OBJECT
public:
    explicit SettingsTabController(int length, QObject *parent = nullptr) : QObject(parent), _length(length) {}
    int length() const { return _length; }
    int index() const { return _index; }
    // Out of range is ignored.
    void setIndex(int index);

Q_SIGNALS:
    void indexChanged(int index);

private:
    int _length;
    int _index = 0;
};

class SettingsTabs : public SettingsPainted {
    Q_OBJECT
public:
    struct Tab {
        QString label;
        QString icon; // a Lucide name, 18; none when empty
    };
    SettingsTabs(SettingsTabController *controller, QList<Tab> tabs, QWidget *parent = nullptr);

    SettingsTabController *controller() const { return _controller; }
    // Where each tab is, in the bar's coordinates.
    QList<QRect> tabRects() const;
    // The selection line under the selected tab.
    QRectF indicatorRect() const;
    static constexpr int barHeight = 46;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont labelFont(bool selected) const;
    SettingsTabController *_controller;
    QList<Tab> _tabs;
};

} // namespace zorv
