#pragma once
// The controller of a mind-map note's card preview: which stored text holds the
// mind map, its parsed preview (through the shared parse cache), and a guard
// that keeps a fuller preview from being replaced by a poorer one from older data.
#include "parts/note_previews/mind_map_preview_data.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/moment.h"

#include <optional>

namespace zorv {

struct MindMapParsedSnapshot {
    MindMapPreviewData data;
    bool looksLikeMindMap = false;
};

class MindMapCardController : public ui::MvcController {
    Q_OBJECT
public:
    MindMapCardController(std::optional<QString> previewContent, std::optional<QString> title,
                          std::optional<Moment> updateTime, QString noteId = {}, QString spaceId = {},
                          QObject *parent = nullptr);

    // A none note id keeps the stored one. A content that is the newest there is (an open
    // editor's copy sent with its change, which keeps the time of the row it was opened on)
    // is taken even with fewer nodes: an undone node leaves the card.
    void updateContent(std::optional<QString> previewContent, std::optional<QString> title,
                       std::optional<QString> noteId, QString spaceId, std::optional<Moment> updateTime,
                       bool newest = false);
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    // The mind-map JSON to preview: noteContent or previewContent, whichever holds more
    // nodes (noteContent on a tie); "" when neither looks like a mind map.
    static QString resolvePreviewContent(const std::optional<QString> &title, const std::optional<QString> &noteContent,
                                         const QString &noteId, const std::optional<QString> &previewContent,
                                         const QString &spaceId, const std::optional<Moment> &updateTime);
    static std::shared_ptr<const MindMapParsedSnapshot> parsePreviewSnapshot(const std::optional<QString> &content,
                                                                             const std::optional<QString> &title,
                                                                             const QString &noteId,
                                                                             const QString &spaceId,
                                                                             const std::optional<Moment> &updateTime);

    const std::optional<QString> &previewContent() const { return _previewContent; }
    const std::optional<QString> &title() const { return _title; }
    const MindMapPreviewData &previewData() const { return _previewData; }
    const std::optional<Moment> &updateTime() const { return _updateTime; }
    const QString &spaceId() const { return _spaceId; }
    const QString &noteId() const { return _noteId; }
    // What the card keys its renderer by: time, title and content.
    QString renderKey() const;

private:
    std::optional<QString> _previewContent;
    std::optional<QString> _title;
    MindMapPreviewData _previewData;
    std::optional<Moment> _updateTime;
    QString _spaceId;
    QString _noteId;
};

} // namespace zorv
