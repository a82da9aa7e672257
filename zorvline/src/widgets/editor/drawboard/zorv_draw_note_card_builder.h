#pragma once
// Note cards drawn on boards: the builder the whiteboard asks for "zorvline_note_card" elements,
// the card's texts and colours by status and note type, and the card's taps (a press selects
// it; a double tap with the select tool opens the note).
#include "widgets/editor/drawboard/zorv_draw_note_card_data.h"
#include "zorv_draw/widgets/widget_element_registry.h"

#include <QColor>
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
    // Ready with a uuid.
    static bool isOpenable(const ZorvDrawNoteCardData &data);
};

class ZorvDrawNoteCardBuilder : public draw::WidgetElementBuilder {
public:
    std::unique_ptr<draw::CanvasEmbeddedView> build(const draw::CanvasWidgetElement &element,
                                                    const draw::CanvasWidgetBuildContext &context) override;
    std::unique_ptr<draw::CanvasEmbeddedView> buildPreview(const draw::CanvasWidgetElement &element,
                                                           const draw::CanvasWidgetBuildContext &context) override;
    bool wantsSelectionFrame() const override { return true; }

    // Opens the note of a double-tapped card (the note detail page by default).
    static inline std::function<void(const QString &noteUuid)> openNote;
};

// Registers the shared builder under "zorvline_note_card".
void registerZorvDrawNoteCardModule();

} // namespace zorv
