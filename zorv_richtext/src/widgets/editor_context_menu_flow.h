#pragma once
// The editor's answer to a secondary-button press: which selection the menu acts on, the
// rows it shows, where it goes and how large it may be, closing the editor's other floating
// layers, running the chosen command and giving focus back.
#include "zorv_richtext/widgets/editor_context_menu.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QSizeF>

#include <exception>
#include <optional>
#include <vector>

namespace zorv::richtext {

struct SelectionContextMenuRequest;

// A 1 by 1 rectangle inside the box the menu is placed in, as distances from its four sides.
struct ContextMenuPosition {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    friend bool operator==(const ContextMenuPosition &, const ContextMenuPosition &) = default;
};

struct ContextMenuConstraints {
    double minWidth = 0;
    double maxWidth = 0;
    double minHeight = 0;
    double maxHeight = 0;
};

// One row of the menu: a divider, or an item with what it shows.
struct ContextMenuRow {
    bool divider = false;
    ZorvEditorContextMenuItem item;
    QString key;
    std::optional<QString> shownShortcut;
    QString semanticLabel;
    double minWidth = 0;
    double maxWidth = 0;
    double labelMaxWidth = 0;
};

class EditorContextMenuFlow {
public:
    static constexpr double menuWidth = 184;
    static constexpr double menuMaxWidth = 320;
    static constexpr double menuMaxHeight = 560;
    static constexpr double shortcutMinContentWidth = 176;
    static inline const QString semanticLabel = QStringLiteral("编辑器操作");

    explicit EditorContextMenuFlow(ZorvRichTextEditor::Private &p) : p(p) {}

    // The whole flow of one request; ignored while a menu is open.
    void handleRequest(const SelectionContextMenuRequest &request);
    QCoro::Task<> handleDefaultAction(ZorvEditorContextMenuDefaultAction action);
    // Closes the open menu (the editor scrolled, changed or goes away).
    void dismiss();

    bool isOpen() const { return _open; }
    int generation() const { return _generation; }
    quint64 routeId() const { return _routeId; }
    // Entries the host adds after the built-in ones.
    ZorvEditorContextMenuConfiguration configuration;

    // ---- the steps, each on its own ----
    static bool hitInsideSelection(const std::optional<DocumentSelection> &selection,
                                   const std::optional<DocumentPosition> &position);
    static DocumentSelection selectionForHit(const DocumentPosition &position);
    static ContextMenuPosition positionInBox(QSizeF box, QPointF local);
    static ContextMenuConstraints constraintsFor(const ContextMenuPosition &position);
    static std::vector<ContextMenuRow> buildRows(const std::vector<ZorvEditorContextMenuEntry> &entries,
                                                 const ContextMenuConstraints &constraints);
    static double itemContentMaxWidth(const ContextMenuConstraints &constraints);
    static std::optional<QString> shortcutText(QChar key);
    // The menu's top-left in the box: right of the point, or left of it in the box's right
    // half; then kept 8 inside the box.
    static QPointF menuTopLeft(const ContextMenuPosition &position, QSizeF box, QSizeF menu);
    static void reportError(const QString &description, std::exception_ptr error);

    std::optional<ContextMenuPosition> positionForGlobal(const QPointF &global) const;
    std::vector<ZorvEditorContextMenuEntry> resolveEntries(const ZorvEditorContextMenuContext &context);
    std::vector<ZorvEditorContextMenuEntry> defaultEntries(const ZorvEditorContextMenuContext &context);
    // Closes the slash menu, the formula editor, the link card and the floating toolbars.
    void dismissPeerOverlays();
    bool canRunMutation() const;

    // Block inserts of the menu.
    void insertBlock(const BlockPtr &block);
    void insertParagraph();
    void insertHeading();
    void insertQuote();
    void insertCodeBlock();
    void insertDivider();
    void insertCallout();
    void insertImage();
    void insertVideo();
    void insertFile();

private:
    void showMenu(std::vector<ContextMenuRow> rows, const ContextMenuConstraints &constraints,
                  const ContextMenuPosition &position, ZorvEditorContextMenuContext context, bool hadFocus);
    void finish(int generation, bool hadFocus);
    void restoreFocus(bool hadFocus);

    ZorvRichTextEditor::Private &p;
    bool _open = false;
    int _generation = 0;
    quint64 _routeId = 0;
    QPointer<QWidget> _focusBefore;
};

} // namespace zorv::richtext
