#pragma once
// A note card placed on a drawboard (a "widget" element of widget type
// "zorvline_note_card"): the note's copy taken when the card was placed, read
// tolerantly from the element's "widgetData".
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/moment.h"

#include <QPointF>
#include <QString>

#include <memory>

#include <optional>

namespace zorv::draw {
class CanvasWidgetElement;
}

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
    // The stored form: "noteUuid", "title", "previewContent", "noteType", "updateTime",
    // "status", and "label" / "text" copies of a non-empty title and excerpt.
    Json toWidgetData() const;
};

QString zorvDrawNoteCardStatusName(ZorvDrawNoteCardStatus status);

// A ready card's data for these note values.
Json zorvDrawNoteCardWidgetData(const QString &noteType, const QString &noteUuid, const QString &excerpt,
                                const QString &title, const std::optional<Moment> &updateTime);

// A new card element, 320 x 188 centred on the point; not yet on any canvas.
std::shared_ptr<const draw::CanvasWidgetElement>
createZorvDrawNoteCardElement(QPointF center, const QString &elementId, const QString &noteType, const QString &noteUuid,
                              const QString &excerpt, const QString &title, const std::optional<Moment> &updateTime,
                              qint64 zIndex);

// The card's words for the board's plain text: the trimmed title and excerpt, one per line.
QString extractZorvDrawNoteCardPlainText(const Json &widgetData);

} // namespace zorv
