#pragma once
// Small painted parts of the phone task pages: a button (icon, label or both; filled,
// outlined or bare), a capsule pill, a rounded card box and the app bar of a task page.
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QScrollArea;
class QVBoxLayout;
class QPlainTextEdit;

namespace zorv {

class DesktopTextField;
class MobileKitText;
enum class MobileTextStyle;

class TaskPageButton : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor background = Qt::transparent;
        QColor foreground;
        QColor border = Qt::transparent;
        double borderWidth = 0;
        double radius = 10;
        double iconSize = 18;
        int height = 40;
        int fontSize = 14;
        bool semiBold = true;
    };
    TaskPageButton(QString icon, QString label, Look look, std::function<void()> onPressed, QWidget *parent = nullptr);
    const QString &label() const { return _label; }
    const QString &icon() const { return _icon; }
    void setLabel(const QString &label);
    void setIcon(const QString &icon);
    void setLook(const Look &look);
    const Look &look() const { return _look; }
    void setOnPressed(std::function<void()> onPressed) { _onPressed = std::move(onPressed); }
    // Runs the action when enabled.
    void press();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString _icon;
    QString _label;
    Look _look;
    std::function<void()> _onPressed;
    bool _pressed = false;
};

// A capsule with an optional icon and a label.
class TaskPill : public QWidget {
    Q_OBJECT
public:
    TaskPill(QString icon, QString label, QColor background, QColor foreground, QWidget *parent = nullptr);
    const QString &label() const { return _label; }
    QColor background() const { return _background; }
    QColor foreground() const { return _foreground; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    QString _label;
    QColor _background, _foreground;
};

// A rounded box with a fill and a border; an optional tap action.
class TaskCardBox : public QWidget {
    Q_OBJECT
public:
    TaskCardBox(QColor fill, QColor border, double radius = 12, QWidget *parent = nullptr);
    void setColors(QColor fill, QColor border);
    QColor fill() const { return fillOf ? fillOf(this) : _fill; }
    QColor border() const { return borderOf ? borderOf(this) : _border; }
    std::function<void()> onTap;
    // Resolved at each paint instead of the colours given: the card follows a theme change.
    std::function<QColor(const QWidget *)> fillOf, borderOf;
    double borderWidth = 1;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor _fill, _border;
    double _radius;
    bool _pressed = false;
};

// Flows its children left to right, wrapping to new lines (tag chips).
class TaskFlowBox : public QWidget {
    Q_OBJECT
public:
    explicit TaskFlowBox(int spacing = 8, QWidget *parent = nullptr);
    void addItem(QWidget *item);
    void clear();
    QList<QWidget *> items() const { return _items; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply);
    QList<QWidget *> _items;
    int _spacing;
};

// A task page's app bar: back, title over an optional subtitle, actions; a hairline below.
class TaskAppBar : public QWidget {
    Q_OBJECT
public:
    TaskAppBar(std::function<void()> onBack, QWidget *parent = nullptr);
    MobileKitText *title() const { return _title; }
    MobileKitText *subtitle() const { return _subtitle; }
    TaskPageButton *backButton() const { return _back; }
    void addAction(QWidget *action);
    void setColors(QColor background, QColor line, QColor text, QColor muted);
    // Below the title row (the timer page's page indicator).
    void setBottom(QWidget *bottom);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MobileKitText *_title;
    MobileKitText *_subtitle;
    TaskPageButton *_back;
    QBoxLayout *_actions;
    QBoxLayout *_column;
    QColor _background = Qt::white, _line = Qt::lightGray;
};

// Text in a kit style and a colour of the caller's, cut after `lines` lines (0: no limit).
MobileKitText *taskText(const QString &text, MobileTextStyle style, bool semiBold, const QColor &color, int lines, QWidget *parent);

// A multi-line field drawn like the pages' text fields: filled, rounded, its border tinted on focus.
void styleTaskTextArea(QPlainTextEdit *area, const QColor &fill, const QColor &text, const QColor &border, const QColor &focus);

// The frame of a task page: the app's background filling `page`, an app bar whose back button
// pops the route, and the column under it. Answers the column; the bar goes to `bar`.
QVBoxLayout *taskPageFrame(QWidget *page, TaskAppBar **bar);
// The scrolling body of a task page in `column` (from taskPageFrame): the page ground shows
// through, a finger scrolls it when asked. Answers the body's column (margins 14, 12, 14, 16).
QVBoxLayout *taskPageScrollBody(QVBoxLayout *column, bool fingerScrolls = true);
// A phone sheet's form below its handle, empty: it keeps its height and scrolls in a window too
// low for it, the control Tab reaches coming into view. `scrollName` names the scroll area.
QWidget *taskSheetForm(QWidget *sheet, const QString &scrollName);
// The filled form of taskSheetForm goes into its scroll area, which takes `frame`'s free height.
void placeTaskSheetForm(QVBoxLayout *frame, QWidget *form);
// The filled, rounded one-line field of a task page's bottom bar.
DesktopTextField *taskBarField(const QString &hint, QWidget *parent);

// The icon-only look of a task page button.
TaskPageButton::Look taskIconButtonLook(const QColor &foreground, int size = 40);

} // namespace zorv
