#pragma once
// Small painted pieces of the task views: chips (text on a tinted rounded box, an
// optional leading icon and delete mark, a tap action), a wrapping row of widgets,
// and a rounded box painted from theme colours.
#include "kit/desktop/desktop_control_style.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class TaskChip : public QWidget {
    Q_OBJECT
public:
    struct Colours {
        QColor fill;
        QColor border; // none when invalid
        QColor text;
    };
    using ColourBuilder = std::function<Colours(const DesktopTheme &)>;
    struct Settings {
        QString text;
        ColourBuilder colours;
        double fontSize = 12;
        int weight = 500;
        double radius = 6;
        double height = 24;
        double paddingX = 8;
        QString icon;         // a Lucide name before the text
        bool deletable = false; // a muted "x" after the text
        std::function<void()> onTap;
        std::function<void()> onDelete;
    };
    explicit TaskChip(Settings settings, QWidget *parent = nullptr);
    const QString &text() const { return _settings.text; }
    Colours currentColours() const;
    void setColours(ColourBuilder colours);
    // The delete mark's box, empty without one.
    QRectF deleteRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Taken, so that the release comes here too.
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont chipFont() const;
    Settings _settings;
};

// Lays its child widgets out left to right, wrapping into rows.
class TaskWrap : public QWidget {
    Q_OBJECT
public:
    explicit TaskWrap(double spacing = 8, double runSpacing = 8, QWidget *parent = nullptr);
    void addWidget(QWidget *widget);
    void clear();
    QList<QWidget *> items() const { return _items; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply) const;
    QList<QWidget *> _items;
    double _spacing, _runSpacing;
};

// A rounded box of theme colours (fill and optional border) behind its children.
class TaskBox : public QWidget {
    Q_OBJECT
public:
    using Paint = std::function<TaskChip::Colours(const DesktopTheme &)>;
    explicit TaskBox(Paint paint, double radius = 10, QWidget *parent = nullptr);
    void setPaint(Paint paint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Paint _paint;
    double _radius;
};

// A row of text tabs: the selected one in the accent colour (bold when asked) over a
// 2 px underline; a tap reports the index.
class TaskTabBar : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QStringList labels;
        int selected = 0;
        double fontSize = 14;
        int selectedWeight = 500;
        bool underline = true;
        double gap = 24;
        std::function<void(int index)> onSelect;
    };
    explicit TaskTabBar(Settings settings, QWidget *parent = nullptr);
    int selected() const { return _settings.selected; }
    void setSelected(int index);
    QRectF tabRect(int index) const;
    void tap(int index);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    // Taken, so that the release comes here too.
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont tabFont(bool selected) const;
    Settings _settings;
};

// A small radio circle with its label in one tappable area.
class TaskRadioOption : public QWidget {
    Q_OBJECT
public:
    TaskRadioOption(QString value, QString label, std::function<void(const QString &value)> onTap,
                    QWidget *parent = nullptr);
    const QString &value() const { return _value; }
    const QString &label() const { return _label; }
    bool isChecked() const { return _checked; }
    void setChecked(bool checked);
    void tap();
    QSize sizeHint() const override;

protected:
    // Taken, so that the release comes here too.
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _value, _label;
    std::function<void(const QString &)> _onTap;
    bool _checked = false;
};

// A segmented button of icon-and-label segments, one selected.
class TaskSegmentedButton : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QString icon;
        QString label;
    };
    TaskSegmentedButton(QList<Segment> segments, int selected, std::function<void(int)> onSelect,
                        QWidget *parent = nullptr);
    int selected() const { return _selected; }
    void setSelected(int index);
    // Icons only (the labels become tooltips), for narrow windows.
    void setCompact(bool compact);
    bool isCompact() const { return _compact; }
    QRectF segmentRect(int index) const;
    void tap(int index);
    QSize sizeHint() const override;

protected:
    // Taken, so that the release comes here too.
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QList<Segment> _segments;
    int _selected;
    std::function<void(int)> _onSelect;
    bool _compact = false;
};

} // namespace zorv
