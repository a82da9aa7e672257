#pragma once
// Follows one editor controller, recognises "/" and a filter word before the caret in a
// text block, filters the registry's items by the word and runs the chosen item, which
// replaces the trigger block in one undoable change.
#include "zorv_richtext/controller/change_notifier.h"
#include "zorv_richtext/controller/slash_menu_registry.h"

#include <memory>

namespace zorv::richtext {

class RichTextDocument;

class SlashMenuController : public ChangeNotifier {
public:
    SlashMenuController(ZorvRichTextController &controller, std::shared_ptr<SlashMenuRegistry> registry);
    ~SlashMenuController();

    void refresh();
    // Follows another editor controller.
    void attachEditor(ZorvRichTextController &controller);

    const std::optional<SlashMenuTrigger> &trigger() const { return _trigger; }
    bool isDismissed() const { return _dismissed; }
    bool isOpen() const { return _trigger && !_dismissed; }
    const std::vector<SlashMenuItem> &items() const { return _items; }
    int highlightedIndex() const { return _highlightedIndex; }
    std::optional<SlashMenuItem> highlightedItem() const;
    const SlashMenuRegistry &registry() const { return *_registry; }

    // Wraps around in both directions.
    void moveHighlight(int delta);
    void selectIndex(int index);
    // Runs the item on the trigger as it stands now; false when there is none any more.
    bool activate(const SlashMenuItem &item);
    bool activateHighlighted();
    void close();
    void dispose();
    bool isDisposed() const { return !_controller; }

    // The "/" that starts a filter word ending at the caret, or nothing: white space
    // ends the search, and a "/" counts only at the start or after white space.
    static std::optional<int> slashStartBeforeCaret(const QString &text, int caret);
    static bool isWhitespaceCodeUnit(char16_t unit);

private:
    std::optional<SlashMenuTrigger> detectTrigger() const;
    QString nextGeneratedId(const QString &prefix);

    ZorvRichTextController *_controller;
    std::shared_ptr<SlashMenuRegistry> _registry;
    quint64 _listenerId = 0;
    std::optional<SlashMenuTrigger> _trigger;
    std::vector<SlashMenuItem> _items;
    int _highlightedIndex = 0;
    bool _dismissed = false;
    // The document of the last refresh: its block ids tell whether blocks came or went.
    std::shared_ptr<const RichTextDocument> _lastDocument;
    int _idCounter = 0;
};

} // namespace zorv::richtext
