#pragma once
// A full-width block of a side panel: a title row with an optional compact action at its
// right end (disabled without an action), then its children, closed by a thin bottom line.
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zorv::draw {

class PanelSection : public QWidget {
    Q_OBJECT
public:
    PanelSection(const QString &title, const QString &actionLabel = {}, std::function<void()> onAction = {},
                 QWidget *parent = nullptr);

    void addChild(QWidget *child);
    QVBoxLayout *childLayout() const { return _children; }
    QLabel *titleLabel() const { return _title; }
    // Null without an action label.
    QPushButton *actionButton() const { return _action; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *_title = nullptr;
    QPushButton *_action = nullptr;
    QVBoxLayout *_children = nullptr;
};

// Makes the scroll area a side panel of a fixed width scrolling vertically, and gives it its
// column of sections on the palette's base colour.
QVBoxLayout *setUpSidePanel(QScrollArea *panel, int width);

} // namespace zorv::draw
