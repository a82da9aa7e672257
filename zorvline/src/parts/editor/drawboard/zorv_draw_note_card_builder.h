#pragma once
// Note cards drawn on boards: the builder the whiteboard asks for "zorvline_note_card" elements,
// the card's texts and colours by status and note type, and the card's taps (a press selects
// it; a double tap with the select tool opens the note).
#include "parts/editor/drawboard/zorv_draw_note_card_data.h"
#include "zorv_draw/widgets/widget_element_registry.h"

#include "parts/editor/drawboard/drawboard_note_preview_panel.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <functional>

namespace zorv {

struct ZorvDrawNoteCardPalette {
    QColor accent, background, border, chipFill, chipBorder, solidFill, textOnSolid, footer;
    // Grey for any status but ready; else by type, mind map before drawboard.
    static ZorvDrawNoteCardPalette forData(const ZorvDrawNoteCardData &data);
};

struct ZorvDrawNoteCardTexts {
    static QString displayTitle(const ZorvDrawNoteCardData &data);
    static QString displayPreview(const ZorvDrawNoteCardData &data);
    static QString previewUnavailableLabel(const ZorvDrawNoteCardData &data);
    static QString footer(const ZorvDrawNoteCardData &data);
    static QString noteTypeLabel(const ZorvDrawNoteCardData &data);
    // A tree, a board or a document.
    static QString typeIcon(const ZorvDrawNoteCardData &data);
    // The type icon when ready, else an hourglass, a broken link, a bin or an error sign.
    static QString statusIcon(const ZorvDrawNoteCardData &data);
    // Ready with a uuid.
    static bool isOpenable(const ZorvDrawNoteCardData &data);
};

// The full card's buttons at its top right (28 x 28 targets, in the card's own coordinates).
enum class ZorvDrawNoteCardButton { none, preview, open };
QRectF zorvDrawNoteCardButtonRect(QSizeF size, ZorvDrawNoteCardButton button);

class ZorvDrawNoteCardBuilder : public draw::WidgetElementBuilder {
public:
    std::unique_ptr<draw::CanvasEmbeddedView> build(const draw::CanvasWidgetElement &element,
                                                    const draw::CanvasWidgetBuildContext &context) override;
    std::unique_ptr<draw::CanvasEmbeddedView> buildPreview(const draw::CanvasWidgetElement &element,
                                                           const draw::CanvasWidgetBuildContext &context) override;
    bool wantsSelectionFrame() const override { return true; }

    // Opens the note of a double-tapped card or its open button (the note detail page by default).
    static inline std::function<void(const QString &noteUuid)> openNote;
    // The preview button: the read-only preview over the active window by default.
    static inline std::function<void(const DrawboardNotePreviewSeed &seed)> previewNote;
    static DrawboardNotePreviewSeed previewSeedOf(const ZorvDrawNoteCardData &data);
};

// Registers the shared builder under "zorvline_note_card".
void registerZorvDrawNoteCardModule();

} // namespace zorv
