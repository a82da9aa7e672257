#pragma once
// Over the canvas while a text or a label is edited: a text input laid exactly over the edited
// text (turned with it), the floating toolbar 8 px above the edited box, and the handle marks.
// It passes every keystroke to the open edit and ends it on submit (Ctrl+Enter); a new edit
// gets a new overlay. Only its parts take pointer input; presses on the marks and around them
// go to the canvas view, which drags the handles.
#include "zorv_draw/infinite_canvas/text_editing_target.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QGraphicsProxyWidget;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsView;
class QTextEdit;

namespace zorv::draw {

class InfiniteCanvasController;
class TextEditToolbar;

class TextEditingOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 320;
    static constexpr int kToolbarGap = 8;
    static constexpr int kFrameAbove = 48;
    static constexpr int kMarkSize = 7;
    // Pixels the input is wider than the edited box, for the difference in font measures.
    static constexpr int kInputRoom = 2;

    TextEditingOverlay(InfiniteCanvasController *controller, QWidget *parent = nullptr);
    ~TextEditingOverlay() override;

    // Ends the edit with the input's text (a text element stays even when empty).
    void commit();
    // Gives the input the keyboard focus after this turn of the event loop, while its edit
    // is still open; at most one is pending.
    void restoreTextFocus();

    // What the overlay shows, in its own (the canvas view's) coordinates.
    QRectF frameRect() const { return _frame; }
    QRectF toolbarRect() const;
    QRectF inputRect() const { return _inputBox; }
    double inputRotation() const { return _rotation; }
    QList<QPointF> markPoints() const { return _marks; }
    QTextEdit *textInput() const { return _input; }
    TextEditToolbar *toolbar() const { return _toolbar; }
    const std::optional<QString> &loadedTargetId() const { return _loadedTargetId; }
    // The input holds its window's focus (whether or not the window is active).
    bool inputHasFocus() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<AbstractTextEditingTarget> target() const;
    // Lays everything out again for the current target and view; loads a new target's text.
    void relayout();
    void applyInputStyle(const AbstractTextEditingTarget &target, double scale);
    void onTextChanged();

    QPointer<InfiniteCanvasController> _controller;
    QGraphicsView *_inputView = nullptr;
    QGraphicsScene *_scene = nullptr;
    QGraphicsProxyWidget *_proxy = nullptr;
    QGraphicsRectItem *_outline = nullptr;
    QTextEdit *_input = nullptr;
    TextEditToolbar *_toolbar = nullptr;
    QWidget *_marksLayer = nullptr;
    std::optional<QString> _loadedTargetId;
    bool _focusRestorePending = false;
    bool _loading = false;
    QRectF _frame;
    QRectF _inputBox;
    double _rotation = 0;
    QList<QPointF> _marks;
    double _appliedLineHeight = -1;
};

} // namespace zorv::draw
