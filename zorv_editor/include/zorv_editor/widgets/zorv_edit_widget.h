#pragma once
// The block editor on screen: one custom-painted scroll area for one controller. Each layout
// pass measures the blocks near the viewport and paints the selection highlight, the blocks
// and the caret; floating views (the link card) are child widgets placed over them. The view
// is the editor's host: its dialogs, focus and rebuilds go through it.
#include "zorv_editor/editor/edit_context.h"
#include "zorv_editor/editor/zorv_edit_controller.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QScrollBar;

namespace zorv::ui {
class PopupWindowWidget;
}

namespace zorv::editor {

class YsEditController;

// The content view the scroll area shows (the area's viewport).
class EditContentWidget : public QWidget {
    Q_OBJECT
public:
    explicit EditContentWidget(QWidget *parent = nullptr);
};

class ZorvEditWidget : public QAbstractScrollArea, public EditHost {
    Q_OBJECT
public:
    static constexpr int kScrollBarStrip = 14;
    static inline const QString kDefaultPlaceholder = QStringLiteral("请输入内容");

    // `text`: the placeholder of an empty document; none shows "请输入内容", an empty text none.
    ZorvEditWidget(YsEditController *controller, EditTheme theme, std::optional<QString> text = std::nullopt,
                   QWidget *parent = nullptr);
    ~ZorvEditWidget() override;

    YsEditController *controller() const { return _controller; }
    const EditTheme &theme() const { return _theme; }
    // A new theme; a changed text style lays every block out again.
    void setTheme(EditTheme theme);
    const std::optional<QString> &placeholder() const { return _text; }
    // The placeholder the view shows now: none while the document has content or the host's
    // text is empty.
    std::optional<QString> shownPlaceholder() const;
    EditContentWidget *contentView() const;
    QScrollBar *scrollBar() const { return _bar; }
    bool isDragOver() const { return _dragOver; }
    // The link card while one shows, else null.
    QWidget *linkCard() const;
    // Where the content box stands in the view (its left edge) and how wide it is.
    double contentLeft() const { return _contentLeft; }
    double contentWidth() const { return _contentWidth; }

    // What the last layout pass showed.
    const EditContentViews &shownViews() const { return _views; }
    const std::optional<EditCaretView> &shownCaret() const { return _caret; }
    const std::vector<PopupPositionWidget> &shownFloatViews() const { return _floats; }
    int layoutPasses() const { return _passes; }
    // Runs the layout pass now (a paint runs one when a rebuild is pending).
    void layoutPass();
    // Runs the pending pass now, so that what it places is painted by the coming paint.
    void layoutPassIfDirty();
    // A menu or dialog this editor opened: it closes when the editor goes.
    void keepPopup(ui::PopupWindowWidget *popup);
    // Shows the slash menu of this editor's controller.
    class SlashMenuView *slashMenu() const { return _slashMenu; }

    // Replaces the system's URL handler (tests, hosts that route links themselves).
    std::function<void(const QUrl &)> urlOpener;

    // EditHost.
    void requestRebuild() override;
    void requestFocus() override;
    void askLink(const LinkDialog &dialog, std::function<void(std::optional<LinkInput>)> done) override;
    void askFormula(std::function<void(std::optional<QString>)> done) override;
    void editFormula(const QString &source, std::function<void(std::optional<QString>)> done) override;
    void askTableSize(std::function<void(std::optional<TableSizeInput>)> done) override;
    std::unique_ptr<EditProgress> showProgress() override;
    void confirmOpenLink(const QUrl &url, std::function<void(bool)> done) override;
    void openUrl(const QUrl &url) override;
    void showToast(const QString &text) override;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The content height the last pass measured changed.
    void contentHeightChanged(double height);
    // The document was read into blocks.
    void contentRead();

protected:
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void pointerEvent(QEvent *event);
    void placeFloatViews();
    void restackFloatViews(const QList<QWidget *> &stack);
    void syncScrollBar();
    QPointF toContent(QPointF viewPosition) const;
    void setDragOver(bool over);

    YsEditController *_controller;
    EditTheme _theme;
    std::optional<QString> _text;
    std::optional<EditTextStyle> _lastTextStyle;
    QScrollBar *_bar;
    bool _dragOver = false;
    bool _rebuildQueued = false;
    bool _dirty = true;
    // Rebuilds asked for while a layout pass runs are covered by that pass (its views are
    // built after them), so they need no pass and no paint of their own.
    bool _inLayoutPass = false;
    bool _requestedInPass = false;
    bool _passForPaint = false;
    bool _controlHeld = false;
    int _passes = 0;
    double _contentLeft = 0;
    double _contentWidth = 0;
    double _lastContentHeight = -1;
    QPointF _lastPointer;
    EditContentViews _views;
    std::optional<EditCaretView> _caret;
    std::vector<PopupPositionWidget> _floats;
    QHash<QString, QPointer<QWidget>> _floatWidgets;
    QPointer<QWidget> _toast;
    QList<QPointer<ui::PopupWindowWidget>> _popups;
    class SlashMenuView *_slashMenu = nullptr;
};

} // namespace zorv::editor
