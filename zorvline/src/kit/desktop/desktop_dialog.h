#pragma once
// The look of every desktop dialog: the frame (header with icon tile, title and
// × button, divider, content, divider and action row), the function that shows
// a dialog on the window's popup layer (modal, over a barrier, centred), and the
// ready-made yes/no question.
//
//   auto ok = co_await DesktopConfirmDialog::show(this, "确认删除", "删除后不可恢复", "删除", {.danger = true});
//   if (ok == true) { ... }          // false: cancelled; none: closed by × or the barrier
#include "kit/desktop/desktop_control_style.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QScrollArea;

namespace zorv {

class DesktopButton;
class DesktopText;

namespace ui {
class PopupStack;
}

struct DesktopDialogFrameSettings {
    std::optional<QString> title;
    QWidget *titleView = nullptr; // replaces the title text
    QString icon;                 // a Lucide name shown in a tile before the title; none when empty
    std::optional<QColor> iconColor; // the tile's icon, and its tint at a low alpha; else the theme's primary
    QWidget *content = nullptr;   // required
    QList<QWidget *> actions;
    double width = 480;
    std::optional<double> height;    // fixed height; the content takes what is left
    std::optional<double> maxHeight; // upper bound of the padded content when no height is set
    QMarginsF contentPadding{18, 16, 18, 18};
    QMarginsF actionsPadding{18, 12, 18, 18};
    QMarginsF headerPadding{18, 14, 12, 12};
    bool closeButton = true;
    bool scrollable = false;
    // With a fixed height: in a window lower than the dialog the content keeps its height and
    // scrolls (for contents without a scroll view of their own).
    bool scrollWhenLow = false;
    // Run by the × button; without it the × button closes the dialog with no value.
    std::function<void()> onClose;
    std::optional<QColor> backgroundColor; // else neutralBackgroundColor
    std::optional<QColor> dividerColor;    // else line
};

// A scroll view around a dialog's own content (for a card without DesktopDialogFrame): as tall
// as the content where there is room, scrolling in a low window, and following the keyboard.
QScrollArea *makeDialogScrollArea(QWidget *content);

class DesktopDialogFrame : public QWidget {
    Q_OBJECT
public:
    explicit DesktopDialogFrame(DesktopDialogFrameSettings settings, QWidget *parent = nullptr);

    const DesktopDialogFrameSettings &settings() const { return _settings; }
    QWidget *header() const { return _header; }
    // One divider under the header, a second above the actions when there are any.
    QList<QWidget *> dividers() const { return _dividers; }
    // The padded content (inside a scroll view when scrollable or scrollWhenLow).
    QWidget *contentArea() const { return _contentArea; }
    QWidget *actionsRow() const { return _actionsRow; }
    DesktopButton *closeButton() const { return _closeButton; }
    QWidget *titleWidget() const { return _title; }
    QScrollArea *scrollArea() const { return _scroll; }

    QColor backgroundColor() const;
    QColor dividerColor() const;

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    DesktopDialogFrameSettings _settings;
    QWidget *_header = nullptr;
    QWidget *_title = nullptr;
    QWidget *_contentArea = nullptr;
    QWidget *_actionsRow = nullptr;
    QWidget *_border = nullptr;
    QScrollArea *_scroll = nullptr;
    DesktopButton *_closeButton = nullptr;
    QList<QWidget *> _dividers;
    bool _scrollWhenSmall = false;
};

// A row of actions aligned to the right edge, 8 apart.
// Right-aligned buttons in a row; a dialog too narrow for all of them puts them on more rows
// instead of squeezing their labels.
class DesktopDialogActions : public QWidget {
    Q_OBJECT
public:
    explicit DesktopDialogActions(const QList<QWidget *> &actions, double gap = 8, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QList<QWidget *>> rowsFor(int width) const;
    void placeActions();

    QList<QPointer<QWidget>> _actions;
    int _gap = 8;
};

// A title with a second, muted line under it, and an optional view beside the title.
class DesktopDialogSubtitleTitle : public QWidget {
    Q_OBJECT
public:
    DesktopDialogSubtitleTitle(const QString &title, const QString &subtitle, QWidget *trailing = nullptr,
                               QWidget *parent = nullptr);
};

// A framed panel: padding, fill, 1-pixel line border, radius 8.
class DesktopDialogPanel : public QWidget {
    Q_OBJECT
public:
    DesktopDialogPanel(QWidget *child, const QMarginsF &padding, std::optional<QColor> background = std::nullopt,
                       QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> _background;
};

// The modal host of a dialog card inside a popup: centres the card at least `inset` from
// the window's edges, paints its shadow, and leaves the rest to the barrier.
class DesktopDialogHost : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QMargins inset{32, 24, 32, 24};
        double radius = 10;
        std::function<BoxShadow()> shadow;
        double minWidth = 0;
    };
    DesktopDialogHost(QWidget *card, Settings settings, QWidget *parent = nullptr);
    QWidget *card() const { return _card; }
    ui::PopupStack *stack() const { return _stack; }

    // Sizes and centres the card again (after its natural size changed).
    void placeCard();
    // The button Enter presses: the one marked with markDialogDefault (or a default push
    // button), else the last filled button in reading order that ends nothing; null when none.
    QAbstractButton *defaultButton() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Enter that no field took, or Ctrl+Enter, presses the default button; Escape in a dialog
    // the barrier does not close presses its × button.
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> _card;
    ui::PopupStack *_stack;
    Settings _settings;
};

// The toolkit's default barrier of dialogs: black at 0.54.
inline const QColor kDialogBarrierColor = QColor(0, 0, 0, 138);

// Shows the card the builder makes as a modal dialog in the context window's popup layer:
// barrier dismissible unless told otherwise. Answers the value the dialog closed with,
// an invalid value when it was dismissed (barrier, Escape, ×).
QCoro::Task<QVariant> showDesktopDialog(QWidget *context, std::function<QWidget *()> builder,
                                        bool barrierDismissible = true);
// Closes the dialog that holds the view with a value; does nothing outside a dialog.
void closeDesktopDialog(QWidget *insideDialog, const QVariant &value = {});
// Makes the button the one Enter presses in its dialog (instead of the last filled one).
void markDialogDefault(DesktopButton *button);

struct DesktopConfirmOptions {
    QString cancelText = QStringLiteral("取消");
    bool danger = false;
    QString icon; // a Lucide name; none when empty
};

class DesktopConfirmDialog : public DesktopDialogFrame {
    Q_OBJECT
public:
    static constexpr double dialogWidth = 380;
    DesktopConfirmDialog(const QString &title, const QString &message, const QString &confirmText,
                         const DesktopConfirmOptions &options = {}, QWidget *parent = nullptr);
    DesktopButton *confirmButton() const { return _confirm; }
    DesktopButton *cancelButton() const { return _cancel; }

    // True for the confirm button, false for the cancel button, none when closed by × or the barrier.
    // (The default is made by parentheses: braces would make an aggregate that an awaiting caller's
    // statement destroys twice under g++ 12.)
    static QCoro::Task<std::optional<bool>> show(QWidget *context, QString title, QString message, QString confirmText,
                                                 DesktopConfirmOptions options = DesktopConfirmOptions());

private:
    DesktopButton *_confirm = nullptr;
    DesktopButton *_cancel = nullptr;
};

} // namespace zorv
