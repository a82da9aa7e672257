#pragma once
// The widgets that blocks float over the editor (the code block's language chooser and
// buttons, the picture's frame, bar and menu), made for the floating views a laid-out block
// lists and kept for as long as that block shows them.
#include "zorv_editor/editor/utils/popup_utils.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPainter;

namespace zorv::ui {
class ToggleItem;
}

namespace zorv::editor {

class AutoSuggestBox;
class YsEditController;
class ZorvBlock;
class CodeBlock;

// Whether the key names a view of a block (its widget goes when the block stops listing it).
bool isBlockFloatKey(const QString &key);

// The laid-out blocks that float views' keys name, found by the address a key carries. Made for
// one placement of all the views (a long reply's code blocks list two each): the blocks are
// gone through once, when the first code or to-do key is looked up, not once for each key.
class BlockFloatIndex {
public:
    explicit BlockFloatIndex(YsEditController &controller) : _controller(controller) {}
    std::shared_ptr<ZorvBlock> blockOfKey(const QString &key);

private:
    YsEditController &_controller;
    bool _made = false;
    QHash<quintptr, std::shared_ptr<ZorvBlock>> _code, _text;
};

// The widget for a block's floating view: `existing` when it is of the right kind (brought up
// to date), else a new one under `parent`; none for a key that is not a block's. `index`, when
// given, finds the block (the layout's blocks are looked through otherwise).
QWidget *blockFloatView(YsEditController &controller, const PopupPositionWidget &view, QWidget *existing, QWidget *parent,
                        bool dark, BlockFloatIndex *index = nullptr);

// An icon button of a block's floating view (a toggle item drawing the icon).
ui::ToggleItem *makeBlockIconButton(const QString &icon, int size, std::function<QColor()> colour, std::function<void()> tap,
                                    QWidget *parent);

// A Lucide icon of the editor's resources drawn in a colour.
void paintBlockIcon(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);

// The language chooser: an auto-suggest box over the keys of the language table. Typing filters
// them; typing a key exactly or picking one stores it; any other text is dropped when the box
// loses the focus, and the stored language is shown again. Until the pointer comes over it, it
// is clicked or takes the focus, it only paints the stored key as the idle box would (a note
// with many code blocks then opens without making a field for each).
class CodeLanguageChooser : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 110;
    static constexpr int kInset = 4;
    static constexpr int kHeight = 30;

    CodeLanguageChooser(YsEditController &controller, std::shared_ptr<ZorvBlock> block, QWidget *parent);
    void setBlock(std::shared_ptr<ZorvBlock> block, bool dark);
    // The language shown: the block's key, or none when it is not in the table.
    QString shownLanguage() const;
    // Chooses a value as if picked from the list or typed.
    void choose(const QString &value);
    // The box (made now when it was not yet).
    AutoSuggestBox *box();
    QLineEdit *lineEdit();
    // Whether the box has been made.
    bool hasBox() const { return _box; }
    // Opens the list of languages under (or above) the box.
    void showPopup();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showStored();
    // The stored key when it is one of the table, else none.
    QString storedLanguage() const;
    YsEditController &_controller;
    std::weak_ptr<ZorvBlock> _block;
    AutoSuggestBox *_box = nullptr;
    // The language the idle box last painted (none before its first paint).
    std::optional<QString> _painted;
};

// The tap area of a to-do's check box (the block draws the box): a click ticks or unticks it
// without moving the caret.
class TodoCheckBox : public QWidget {
    Q_OBJECT
public:
    TodoCheckBox(std::shared_ptr<ZorvBlock> block, QWidget *parent);
    void setBlock(std::shared_ptr<ZorvBlock> block);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::weak_ptr<ZorvBlock> _block;
    bool _pressed = false;
};

// The copy and delete buttons of a code block.
class CodeBlockActions : public QWidget {
    Q_OBJECT
public:
    CodeBlockActions(std::shared_ptr<ZorvBlock> block, QWidget *parent);
    void setBlock(std::shared_ptr<ZorvBlock> block, bool dark);
    QWidget *copyButton() const { return _copy; }
    QWidget *deleteButton() const { return _delete; }

private:
    std::weak_ptr<ZorvBlock> _block;
    QWidget *_copy = nullptr;
    QWidget *_delete = nullptr;
    bool _dark = false;
};

} // namespace zorv::editor
