#pragma once
// The editor view's keys: key events (the slash menu, Tab in code and tables, then the
// shortcut manager's intents) and the platform's named editing selectors. Everything ends
// in the controller's commands, the view's clipboard actions, scrolling or caret placement
// by geometry.
#include "zorv_richtext/input/editor_shortcut_manager.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace zorv::richtext {

class EditorKeyHandler {
public:
    explicit EditorKeyHandler(ZorvRichTextEditor::Private &p) : p(p) {}

    // True when the key was handled; an ignored key goes on to the platform and the text input.
    bool handleKeyEvent(const QKeyEvent &event);
    // Runs the selector and syncs the input buffer when it asks for that.
    void handlePlatformSelector(const QString &name);
    // Whether the input buffer must be synchronised.
    bool performPlatformSelector(const QString &name);
    void performShortcut(const EditorShortcutResolution &resolution);

    // Key handlers other parts of the view put before the shortcut manager (after the slash
    // menu and the Tab handlers); each answers whether it took the key.
    std::vector<std::function<bool(const QKeyEvent &)>> preHandlers;

    // The x that consecutive up and down moves aim at.
    std::optional<double> verticalGoalX;

    bool handleSlashMenuKeyEvent(const QKeyEvent &event);
    bool handleCodeBlockTabKeyEvent(const QKeyEvent &event);
    bool handleTableTabKeyEvent(const QKeyEvent &event);

    void handleVerticalKey(bool down, bool extend);
    void handlePageKey(bool extend, bool down);
    void scrollPage(bool down);
    void scrollToDocumentBoundary(bool end);
    void deleteByWord(bool forward);
    void deleteToBlockBoundary(bool forward);
    bool expandHiddenContentAdjacentToSelection(bool forward);
    bool isAtBlockBoundary(const DocumentPosition &position, bool forward) const;

    void insertTextBlockShortcut(bool above);
    void insertLinkShortcut();
    std::optional<QString> shortcutLinkUrl(const DocumentSelection &selection) const;
    void cycleListShortcut();
    void toggleCodeBlockShortcut();
    void toggleHeadingShortcut(int level);
    bool selectionIsHeadingLevel(int level) const;
    void insertFormulaShortcut();
    void insertTableShortcut();

private:
    void placeCaretAtContentY(std::optional<DocumentPosition> base, bool extend, bool down,
                              const DocumentPosition &oldExtent, double x, double y);
    void selectFound(const std::optional<DocumentPosition> &base, bool extend, const DocumentPosition &found);
    // Syncs the buffer when the operation completes, unless the view is gone.
    void runSelectorFuture(QCoro::Task<> task);
    void reveal();
    bool pageGeometry(double &top, double &height) const;

    ZorvRichTextEditor::Private &p;
};

} // namespace zorv::richtext
