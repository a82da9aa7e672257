#pragma once
// A note card placed on a drawboard (a "widget" element of widget type
// "zorvline_note_card"): the note's copy taken when the card was placed, read
// tolerantly from the element's "widgetData".
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <optional>

namespace zorv {

enum class ZorvDrawNoteCardStatus { ready, loading, missing, deleted, error };

struct ZorvDrawNoteCardData {
    static inline const QString widgetType = QStringLiteral("zorvline_note_card");

    QString noteUuid;
    QString title;
    QString previewContent;
    QString noteType;
    std::optional<Moment> updateTime;
    ZorvDrawNoteCardStatus status = ZorvDrawNoteCardStatus::ready;

    // Wrong types read as the empty text, false or no time; never throws for a map.
    static ZorvDrawNoteCardData fromWidgetData(const Json &widgetData);
};

} // namespace zorv
