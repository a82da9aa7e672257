#pragma once
// Keeps the slash menu on screen while it is open in an editable editor: one portal entry in
// the overlay of the editor's window, placed at the caret, below it when there is room, else
// above, and moved after the frame whenever the menu, the scroll position or the settings
// change.
#include "zorv_richtext/widgets/slash_menu_overlay.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace zorv::richtext {


struct SlashMenuAnchor {
    // The left edge, and the top edge (opening below) or the bottom edge (opening above).
    QPointF offset;
    bool opensAbove = false;
    std::optional<double> maxHeight;
};

class SlashMenuPlacement {
public:
    static constexpr double menuWidth = 184;
    static constexpr double menuMaxWidth = 320;
    static constexpr double menuMaxHeight = 560;
    static constexpr double minRoom = 132;
    static constexpr double caretGap = 6;
    static constexpr double margin = 8;

    explicit SlashMenuPlacement(ZorvRichTextEditor::Private &p) : p(p) {}
    ~SlashMenuPlacement();

    // After the current frame, at most once per frame.
    void scheduleSync();
    void sync();
    // Now: deleted at once (the editor or the slash controller goes), else after the event.
    void removeOverlay(bool now = false);

    // The anchor for a caret in a box of the given size, with the height that is visible of it.
    static SlashMenuAnchor anchorForCaret(QSizeF box, double visibleHeight, const QRectF &caret);
    // Visible height of a box whose top is at the given distance below the screen's top.
    static double visibleHeightOf(double boxHeight, double boxTopOnScreen, double screenHeight, double keyboardInset);
    // Where the menu goes now, in the coordinates of the overlay's window.
    SlashMenuAnchor anchor() const;

    ZorvSlashMenuOverlay *overlay() const { return _overlay; }
    bool isSyncScheduled() const { return _scheduled; }

private:
    QWidget *positioningBox() const;
    void place();

    ZorvRichTextEditor::Private &p;
    QPointer<ZorvSlashMenuOverlay> _overlay;
    quint64 _entryId = 0;
    bool _scheduled = false;
    double _shownMaxWidth = -1;
    double _shownMaxHeight = -1;
};

} // namespace zorv::richtext
