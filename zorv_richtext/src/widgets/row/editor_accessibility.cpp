/*
 * Gives screen readers a tree for content that the editor paints itself: the editor widget, its
 * built rows, and in a row the chrome buttons and formulas. The nodes hold a block id, a button
 * kind or an index and look up the live row on every question, so they outlast rebuilds and turn
 * invalid when their target is gone. Interfaces are made when child() first asks for them,
 * registered with Qt and remembered by id. Each parent deletes the ones it registered. Counting,
 * child() and indexOfChild() rely on one shared order of children.
 */
#include "widgets/row/editor_accessibility.h"

#include "widgets/formula/formula_views.h"
#include "widgets/inline_text_layout.h"
#include "widgets/row/block_semantics.h"
#include "widgets/row/row_chrome.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/inline_editing.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <algorithm>
#include <map>

namespace zorv::richtext {

BlockSemantics rowBlockSemantics(const BlockNode &block, int blockIndex, const std::optional<DocumentSelection> &selection) {
    bool selected = false;
    if (const auto *text = block.as<TextBlockNode>()) {
        // Text needs a range that isn't empty, so a caret resting in a paragraph doesn't make it
        // read as selected. For the object blocks below, a selection that merely touches the
        // object is enough. Blocks that match neither test are reported as not selected.
        const auto range = selectionRangeForPath(selection, blockIndex, PositionPath::blockText(block.id()),
                                                 inlineNodesLength(text->content()));
        selected = range && range->start != range->end;
    } else if (block.as<ImageBlockNode>() || block.as<VideoBlockNode>() || block.as<FileBlockNode>() ||
               block.as<BlockEmbedNode>() || block.as<DividerBlockNode>()) {
        selected = selectionTouchesPath(selection, blockIndex, block.id(), PositionPath::blockObject(block.id()), 1);
    }
    return withBlockSemantics(block, selected);
}

namespace {

class EditorRowAccessible;
class FormulaAccessible;
class RowChromeButtonAccessible;

// The painted buttons of a row's chrome column, in their order along the row.
enum class RowChromeButton { dragHandle, headingCollapse };

// The rows come after the children that the widget itself has. With 2 such children, row 0 is
// child 2.
class EditorAccessible final : public QAccessibleWidget {
public:
    explicit EditorAccessible(ZorvRichTextEditor *editor) : QAccessibleWidget(editor, QAccessible::EditableText) {}
    ~EditorAccessible() override;

    // The constructor accepts nothing but this editor type, which makes the cast hold. Once the
    // widget is destroyed isValid() is false, and that has to be tested before the pointer is
    // used.
    ZorvRichTextEditor *editor() const { return static_cast<ZorvRichTextEditor *>(widget()); }

    // The built rows in document order.
    std::vector<ZorvRichTextEditor::BuiltRow> rows() const {
        return isValid() ? editor()->builtRows() : std::vector<ZorvRichTextEditor::BuiltRow>{};
    }
    int childCount() const override { return QAccessibleWidget::childCount() + int(rows().size()); }
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    // Registered row interfaces by block id, filled from the const child() and therefore mutable.
    // The ids are owned here: they are deleted when their row is gone or with this object.
    mutable std::map<QString, QAccessible::Id> _rowIds;
};

// Speaks for one row, known by its block id and not by its render node, so the same interface goes
// on after the row is rebuilt. The parent pointer stays good because the parent deletes its rows
// in its own destructor.
class EditorRowAccessible final : public QAccessibleInterface {
public:
    EditorRowAccessible(const EditorAccessible *parent, QString blockId) : _parent(parent), _blockId(std::move(blockId)) {}
    ~EditorRowAccessible() override;

    // The row's chrome while it shows any buttons.
    BlockRowChrome *chrome() const {
        if (!_parent->isValid())
            return nullptr;
        // Looked up anew on each call, since a rebuild replaces the node; the result must not be
        // kept. A row whose node isn't a chrome gives null and so has no buttons.
        const auto &rows = _parent->editor()->privateState().rows;
        const auto it = rows.find(_blockId);
        return it == rows.end() ? nullptr : dynamic_cast<BlockRowChrome *>(it->second.node.get());
    }
    // The order here fixes the child indexes: child() and indexOfChild() both count along this
    // list.
    std::vector<RowChromeButton> chromeButtons() const {
        std::vector<RowChromeButton> out;
        if (BlockRowChrome *c = chrome()) {
            if (c->handle())
                out.push_back(RowChromeButton::dragHandle);
            if (c->collapseButton())
                out.push_back(RowChromeButton::headingCollapse);
        }
        return out;
    }
    // The formulas the row shows (a formula block's card, inline formulas in its text).
    std::vector<FormulaSemanticsNode> formulas() const {
        if (!_parent->isValid())
            return {};
        BlockRenderNode *node = _parent->editor()->builtRowNode(_blockId);
        return node ? formulaSemanticsOf(*node) : std::vector<FormulaSemanticsNode>{};
    }

    // The row's block and index while the row is built.
    std::optional<std::pair<BlockPtr, int>> row() const {
        if (!_parent->isValid())
            return std::nullopt;
        ZorvRichTextEditor *editor = _parent->editor();
        // The view and the document can be out of step for a while, so the row counts only if it
        // is built and the document still has this block at the built index. If another block has
        // moved to that index, the ids differ and the row is invalid.
        if (!editor->builtRowNode(_blockId))
            return std::nullopt;
        for (const auto &built : editor->builtRows())
            if (built.blockId == _blockId) {
                BlockPtr block = editor->controller().document()->blockOrNull(built.blockIndex);
                if (block && block->id() == _blockId)
                    return std::make_pair(block, built.blockIndex);
            }
        return std::nullopt;
    }
    std::optional<BlockSemantics> semantics() const {
        const auto r = row();
        if (!r)
            return std::nullopt;
        // The selection is read at the time of the question, so the selected state needs no update
        // from outside.
        return rowBlockSemantics(*r->first, r->second, _parent->editor()->controller().selection());
    }
    const QString &blockId() const { return _blockId; }

    bool isValid() const override { return row().has_value(); }
    // A row is painted and has no QObject of its own; its window comes from the editor.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _parent->window(); }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return const_cast<EditorAccessible *>(_parent); }
    QAccessibleInterface *child(int index) const override;
    // Buttons first, then formulas: with 2 buttons and 3 formulas there are 5 children, and the
    // first formula is child 2.
    int childCount() const override { return int(chromeButtons().size() + formulas().size()); }
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text t) const override {
        const auto s = semantics();
        if (!s)
            return {};
        if (t == QAccessible::Name)
            return s->label;
        if (t == QAccessible::Description && s->headingLevel)
            return QStringLiteral("level %1").arg(*s->headingLevel);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        const BlockRenderNode *node = _parent->isValid() ? _parent->editor()->builtRowNode(_blockId) : nullptr;
        if (!node)
            return {};
        const auto geometry = node->box()->renderBox();
        // toAlignedRect() rounds outwards, so the whole row is covered when its edges fall between
        // pixels. A row without geometry gives an empty rectangle.
        return geometry ? geometry->globalRect().toAlignedRect() : QRect();
    }
    QAccessible::Role role() const override {
        const auto s = semantics();
        // The level is set only for headings that are text nodes, so it serves as the test for the
        // role too.
        if (s && s->headingLevel)
            return QAccessible::Heading;
        if (s && s->isImage)
            return QAccessible::Graphic;
        return QAccessible::Grouping;
    }
    QAccessible::State state() const override {
        QAccessible::State st;
        const auto s = semantics();
        if (!s) {
            // Screen readers may hold on to a row that has been scrolled away or removed; this
            // tells them to drop it.
            st.invalid = true;
            return st;
        }
        st.selectable = true;
        st.selected = s->selected;
        return st;
    }

private:
    const EditorAccessible *_parent;
    QString _blockId;
    // The position in this list is the formula's index in the row, so entries are only added at
    // the end.
    mutable std::vector<QAccessible::Id> _formulaIds;
    // Kept by kind, not by index: the collapse button keeps its interface when the handle before
    // it comes or goes.
    mutable std::map<RowChromeButton, QAccessible::Id> _buttonIds;
};

// A node inside a row with no children of its own.
class RowLeafAccessible : public QAccessibleInterface {
public:
    // The leaf doesn't own the row. The row deletes its leaves in its destructor, so the pointer
    // holds for as long as the leaf is registered.
    explicit RowLeafAccessible(const EditorRowAccessible *row) : _row(row) {}
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _row->window(); }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return const_cast<EditorRowAccessible *>(_row); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}

protected:
    const EditorRowAccessible *_row;
};

// The drag handle ("块操作", pressing opens the block menu) or the heading collapse button
// (named by its tooltip, pressing toggles the section): painted by the row, so they reach
// screen readers only through here.
class RowChromeButtonAccessible final : public RowLeafAccessible, public QAccessibleActionInterface {
public:
    RowChromeButtonAccessible(const EditorRowAccessible *row, RowChromeButton button)
        : RowLeafAccessible(row), _button(button) {}

    RowChromeButton button() const { return _button; }
    // _button lets at most one of handle() and collapse() give a pointer, and both give null once
    // the row no longer shows the button. The other methods rest on that.
    BlockDragHandle *handle() const {
        BlockRowChrome *c = _button == RowChromeButton::dragHandle ? _row->chrome() : nullptr;
        return c ? c->handle() : nullptr;
    }
    HeadingCollapseButton *collapse() const {
        BlockRowChrome *c = _button == RowChromeButton::headingCollapse ? _row->chrome() : nullptr;
        return c ? c->collapseButton() : nullptr;
    }
    bool enabled() const {
        if (BlockDragHandle *h = handle())
            return h->settings().editable;
        if (HeadingCollapseButton *b = collapse())
            return b->enabled();
        return false;
    }

    bool isValid() const override { return handle() || collapse(); }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name)
            return {};
        if (handle())
            return QStringLiteral("块操作");
        if (HeadingCollapseButton *b = collapse())
            return headingCollapseTooltip(b->state());
        return {};
    }
    QRect rect() const override {
        std::shared_ptr<RenderBox> box;
        if (BlockDragHandle *h = handle())
            box = h->box();
        else if (HeadingCollapseButton *b = collapse())
            box = b->box();
        // Without a button there is no box, and a box may have no geometry; both end in an empty
        // rectangle.
        const auto geometry = box ? box->renderBox() : std::nullopt;
        return geometry ? geometry->globalRect().toAlignedRect() : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        // A disabled button stays in the tree and is reported as such, but can't take focus.
        st.disabled = !enabled();
        st.focusable = enabled();
        if (BlockDragHandle *h = handle()) {
            st.focused = h->isFocused();
            st.hasPopup = true;
        } else if (HeadingCollapseButton *b = collapse()) {
            st.focused = b->isFocused();
            st.expandable = b->enabled();
            st.collapsed = b->state().collapsed;
            // A collapse button that is disabled is neither expandable nor expanded, though it can
            // still read as collapsed.
            st.expanded = b->enabled() && !b->state().collapsed;
        }
        return st;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        // Qt finds the press action only through this call. The cast is needed because the action
        // interface is a second base, at another address than the object, and a void pointer can't
        // adjust itself later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override {
        return enabled() ? QStringList{pressAction()} : QStringList{};
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override {
        // The button may have been disabled or removed since the reader asked for the action
        // names, so this is tested again. After it, one of the two pointers below was there.
        if (name != pressAction() || !enabled())
            return;
        if (BlockDragHandle *h = handle())
            h->showMenu();
        else if (HeadingCollapseButton *b = collapse())
            b->toggle();
    }

private:
    RowChromeButton _button;
};

// A formula of a row: the label and value its view gives, a button where it requests edits.
class FormulaAccessible final : public RowLeafAccessible {
public:
    // The formula is known by its position in the row. After an edit, index 1 stands for whichever
    // formula is second then.
    FormulaAccessible(const EditorRowAccessible *row, int index) : RowLeafAccessible(row), _index(index) {}

    std::optional<FormulaSemanticsNode> node() const {
        if (!_row->isValid())
            return std::nullopt;
        std::vector<FormulaSemanticsNode> all = _row->formulas();
        // Formulas may have been removed since this interface was made; it then stays registered
        // but is invalid until there are enough formulas again.
        if (_index >= int(all.size()))
            return std::nullopt;
        // The list is a local copy, so its element can be moved out.
        return std::move(all[size_t(_index)]);
    }
    int index() const { return _index; }

    bool isValid() const override { return node().has_value(); }
    QString text(QAccessible::Text t) const override {
        const auto n = node();
        if (!n)
            return {};
        if (t == QAccessible::Name)
            return n->label;
        if (t == QAccessible::Value)
            return n->value;
        return {};
    }
    QRect rect() const override {
        const auto n = node();
        return n ? n->globalRect.toAlignedRect() : QRect();
    }
    QAccessible::Role role() const override {
        const auto n = node();
        // A formula that offers no editing, or is gone, has the equation role.
        return n && n->button ? QAccessible::Button : QAccessible::Equation;
    }
    QAccessible::State state() const override {
        QAccessible::State st;
        const auto n = node();
        if (!n)
            st.invalid = true;
        else if (!n->button)
            st.readOnly = true;
        return st;
    }

private:
    int _index;
};

// Deleting by id takes the interface out of Qt's registry as well. The leaves point back to this
// row and must not outlive it.
EditorRowAccessible::~EditorRowAccessible() {
    for (QAccessible::Id id : _formulaIds)
        QAccessible::deleteAccessibleInterface(id);
    for (const auto &[button, id] : _buttonIds)
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *EditorRowAccessible::child(int index) const {
    if (index < 0)
        return nullptr;
    const std::vector<RowChromeButton> buttons = chromeButtons();
    // Indexes below the number of buttons are buttons; the rest, less that number, are formulas.
    if (index < int(buttons.size())) {
        const RowChromeButton button = buttons[size_t(index)];
        auto found = _buttonIds.find(button);
        // Made on the first request and then reused, so a reader gets the same interface for the
        // same button each time.
        if (found == _buttonIds.end())
            found = _buttonIds
                        .emplace(button, QAccessible::registerAccessibleInterface(
                                             new RowChromeButtonAccessible(this, button)))
                        .first;
        return QAccessible::accessibleInterface(found->second);
    }
    const int formula = index - int(buttons.size());
    if (formula >= int(formulas().size()))
        return nullptr;
    // Fills up to the wanted index, as position and index must agree: if formula 2 is asked for
    // first, 0, 1 and 2 are registered. The list doesn't shrink while the row lives.
    while (int(_formulaIds.size()) <= formula)
        _formulaIds.push_back(
            QAccessible::registerAccessibleInterface(new FormulaAccessible(this, int(_formulaIds.size()))));
    return QAccessible::accessibleInterface(_formulaIds[size_t(formula)]);
}

int EditorRowAccessible::indexOfChild(const QAccessibleInterface *child) const {
    // Leaves of other rows are turned away first, as their button kind or index would match here
    // just as well.
    if (!child || child->parent() != this)
        return -1;
    const std::vector<RowChromeButton> buttons = chromeButtons();
    if (const auto *button = dynamic_cast<const RowChromeButtonAccessible *>(child)) {
        const auto it = std::find(buttons.begin(), buttons.end(), button->button());
        // A button that is known but not shown at the moment has no index.
        return it == buttons.end() ? -1 : int(it - buttons.begin());
    }
    const auto *formula = dynamic_cast<const FormulaAccessible *>(child);
    // Formulas count on after the buttons, the reverse of the sum in child().
    return formula && formula->index() < int(formulas().size()) ? int(buttons.size()) + formula->index() : -1;
}

// Deleting a row runs its destructor, which in turn deletes its buttons and formulas.
EditorAccessible::~EditorAccessible() {
    for (const auto &[id, accessibleId] : _rowIds)
        QAccessible::deleteAccessibleInterface(accessibleId);
}

QAccessibleInterface *EditorAccessible::child(int index) const {
    const int base = QAccessibleWidget::childCount();
    if (index < base)
        return QAccessibleWidget::child(index);
    // The list is a copy that lives to the end of the function, so the reference to the id taken
    // from it below stays good.
    const auto built = rows();
    const int i = index - base;
    if (i < 0 || i >= int(built.size()))
        return nullptr;
    const QString &id = built[size_t(i)].blockId;
    // Rows that are gone give their nodes back.
    for (auto it = _rowIds.begin(); it != _rowIds.end();) {
        // Cleaning up happens only here, on a request for a row. Until then the interface of a row
        // that is gone stays registered and reports itself invalid.
        if (!editor()->builtRowNode(it->first)) {
            QAccessible::deleteAccessibleInterface(it->second);
            // erase() gives the next iterator; stepping the erased one would be undefined.
            it = _rowIds.erase(it);
        } else {
            ++it;
        }
    }
    auto found = _rowIds.find(id);
    if (found == _rowIds.end()) {
        auto *row = new EditorRowAccessible(this, id);
        found = _rowIds.emplace(id, QAccessible::registerAccessibleInterface(row)).first;
    }
    return QAccessible::accessibleInterface(found->second);
}

int EditorAccessible::indexOfChild(const QAccessibleInterface *child) const {
    // Rows are matched by block id, so the index is the current one even if rows above were added
    // or removed. Other children are the widget's own and go to the base class.
    if (const auto *row = dynamic_cast<const EditorRowAccessible *>(child)) {
        const auto built = rows();
        for (size_t i = 0; i < built.size(); ++i)
            if (built[i].blockId == row->blockId())
                return QAccessibleWidget::childCount() + int(i);
        return -1;
    }
    return QAccessibleWidget::indexOfChild(child);
}

QAccessibleInterface *editorAccessibleFactory(const QString &className, QObject *object) {
    // Qt tries the class names from the object's own up through its base classes, so a subclass of
    // the editor gets here under this name as well. Null leaves the object to other factories.
    if (className == QLatin1String(ZorvRichTextEditor::staticMetaObject.className()))
        if (auto *editor = qobject_cast<ZorvRichTextEditor *>(object))
            return new EditorAccessible(editor);
    return nullptr;
}

} // namespace

void installEditorAccessibility() {
    // The static is initialised once, so calling this for every new editor installs a single
    // factory.
    static const bool installed = [] {
        QAccessible::installFactory(editorAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace zorv::richtext
