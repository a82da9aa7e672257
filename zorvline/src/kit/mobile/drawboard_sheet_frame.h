#pragma once
// Bottom sheets of the drawboard in the window's popup layer: a host that holds a card against
// the window's bottom edge above the on-screen keyboard, the drawboard's own sheets (one at a
// time in the process, with a handle, a header and a scrolling body) and the small icon view of
// the side panels.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

namespace ui {
class PopupStack;
}

// The on-screen keyboard's height in the window (0 on a desktop without one).
double drawboardKeyboardInset();

// Holds its card against the bottom of the layer, lifted by the keyboard (animated over 180 ms,
// ease-out). The card's height: `heightFactor` × (layer height − keyboard), fixed or as a limit
// of the card's own height.
class DrawboardBottomSheetHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kKeyboardAnimationMs = 180;
    DrawboardBottomSheetHost(QWidget *card, double heightFactor, bool fixedHeight, QWidget *parent = nullptr);
    QWidget *card() const { return _card; }
    double keyboardInset() const { return _inset; }
    // Places the card again (after its natural size or the keyboard changed).
    void placeCard();
    // Moves the card to sit above a keyboard of that height (animated as the keyboard's own moves).
    void followKeyboardInset(double target);
    // The card's height for a layer height and keyboard.
    static double sheetHeight(double layerHeight, double keyboard, double heightFactor);
    // Dragging one of the grips down moves the card with the finger and closes the sheet
    // (without a value) once let go far enough down; otherwise it springs back.
    void enableDragToClose(const QList<QWidget *> &grips, double closeDistance = 60);
    // How far below its place the card is drawn (by a drag).
    double dragOffset() const { return _dragOffset; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void followKeyboard();

    QPointer<QWidget> _card;
    ui::PopupStack *_stack;
    double _heightFactor;
    bool _fixedHeight;
    double _inset = 0;
    double _dragOffset = 0;
    QVariantAnimation *_insetAnimation;
};

// Shows the builder's card as a modal bottom sheet with a dimmed barrier; answers the value it
// closed with (invalid when dismissed or when the context went). Closing: closeDesktopDialog on a
// view inside it.
QCoro::Task<QVariant> showDrawboardBottomSheet(QWidget *context, std::function<QWidget *()> builder,
                                               double heightFactor, bool fixedHeight);

// The short bar at the top of a sheet.
class DrawboardSheetHandle : public QWidget {
    Q_OBJECT
public:
    explicit DrawboardSheetHandle(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A drawboard sheet's card: handle, header (icon tile, title over subtitle, close) and the
// content in a scroll area; as tall as its content up to the host's limit.
class MobileDrawboardSheetBody : public QWidget {
    Q_OBJECT
public:
    MobileDrawboardSheetBody(const QString &icon, const QString &title, const QString &subtitle, QWidget *content,
                             QWidget *parent = nullptr);
    QWidget *content() const { return _content; }
    QWidget *closeButton() const { return _close; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_content;
    QWidget *_close = nullptr;
    QWidget *_header = nullptr;
};

inline constexpr double kMobileDrawboardSheetHeightFactor = 0.82;

// Opens one drawboard sheet. While another is open: without waitForPrevious nothing opens
// (none at once); with it, the request waits for that sheet and opens after it unless the
// context went away. The builder gets the sheet's card to parent to. Answers the value the
// sheet closed with, none when dismissed or not opened.
QCoro::Task<std::optional<QVariant>> showMobileDrawboardSheet(std::function<QWidget *(QWidget *sheet)> builder,
                                                              QWidget *context, QString icon, QString subtitle,
                                                              QString title, bool waitForPrevious = false);
// Completes once no drawboard sheet is open (at once when none is).
QCoro::Task<> waitForMobileDrawboardSheetToClose();
// Whether a drawboard sheet is open now.
bool mobileDrawboardSheetIsOpen();

enum class DrawboardPanelIconType { shapeLibrary, inspector, panelLeftClose, panelRightClose };

// The icon of a side panel at a size; without a colour the ambient icon colour.
class DrawboardPanelIcon : public QWidget {
    Q_OBJECT
public:
    DrawboardPanelIcon(DrawboardPanelIconType type, double size, std::optional<QColor> color = std::nullopt,
                       QWidget *parent = nullptr);
    static QString iconName(DrawboardPanelIconType type);
    DrawboardPanelIconType type() const { return _type; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DrawboardPanelIconType _type;
    double _size;
    std::optional<QColor> _color;
};

} // namespace zorv
