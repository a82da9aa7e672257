/*
 * Turns a note's stored text into preview data and decides when new data may replace what is
 * shown. Parsing goes through the shared cache and yields a title-only fallback on failure, so
 * callers need no error path. Construction, updates and the choice between two stored texts use
 * that same parse, and updates and the choice also compare node counts. When a widget gets a new
 * controller, that controller first takes over the old one's state and then replays its own
 * content as an update.
 */
#include "parts/note_previews/mind_map_card_controller.h"
#include "moc_mind_map_card_controller.cpp"

#include "parts/note_previews/structured_preview_parse_cache.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

namespace zorv {

namespace {

// An absent time stays absent instead of becoming 0, so "no time" and the epoch itself compare as
// different.
std::optional<qint64> mindCardMicros(const std::optional<Moment> &time) {
    return time ? std::optional<qint64>(time->microsecondsSinceEpoch()) : std::nullopt;
}

} // namespace

std::shared_ptr<const MindMapParsedSnapshot> MindMapCardController::parsePreviewSnapshot(
    const std::optional<QString> &content, const std::optional<QString> &title, const QString &noteId,
    const QString &spaceId, const std::optional<Moment> &updateTime) {
    // The title belongs to the key because the parsed data can carry it: the same content under a
    // new title may give another root title.
    const StructuredPreviewCacheKey key = StructuredPreviewParseCache::key(
        {content, title}, QStringLiteral("mindMap"), noteId, spaceId, mindCardMicros(updateTime));
    return StructuredPreviewParseCache::instance().getOrCreate<MindMapParsedSnapshot>(key, [&] {
        try {
            // Missing content joins malformed JSON in the catch below; both give the fallback data
            // and looksLikeMindMap false.
            if (!content)
                throw std::runtime_error("no content");
            const Json decoded = parseOutsideJson(*content);
            return MindMapParsedSnapshot{MindMapPreviewData::fromDecoded(decoded, title),
                                         MindMapPreviewData::looksLikeMindMapJson(decoded)};
        } catch (...) {
            return MindMapParsedSnapshot{MindMapPreviewData::fallback(title), false};
        }
    });
}

MindMapCardController::MindMapCardController(std::optional<QString> previewContent, std::optional<QString> title,
                                             std::optional<Moment> updateTime, QString noteId, QString spaceId,
                                             QObject *parent)
    : ui::MvcController(parent), _previewContent(std::move(previewContent)), _title(std::move(title)),
      _updateTime(updateTime), _spaceId(std::move(spaceId)), _noteId(std::move(noteId)) {
    _previewData = parsePreviewSnapshot(_previewContent, _title, _noteId, _spaceId, _updateTime)->data;
}

QString MindMapCardController::resolvePreviewContent(const std::optional<QString> &title,
                                                     const std::optional<QString> &noteContent, const QString &noteId,
                                                     const std::optional<QString> &previewContent,
                                                     const QString &spaceId, const std::optional<Moment> &updateTime) {
    QString best;
    // A node count is at least 1, so the first usable candidate beats -1. The strict comparison
    // below then keeps noteContent at 5 against 5, while 3 against 7 moves on to previewContent.
    int bestCount = -1;
    for (const std::optional<QString> &raw : {noteContent, previewContent}) {
        if (!raw)
            continue;
        const QString candidate = raw->trimmed();
        if (candidate.isEmpty())
            continue;
        const auto snapshot = parsePreviewSnapshot(candidate, title, noteId, spaceId, updateTime);
        if (!snapshot->looksLikeMindMap)
            continue;
        const int count = snapshot->data.nodeCount();
        if (count > bestCount) {
            best = candidate;
            bestCount = count;
        }
    }
    return best;
}

void MindMapCardController::updateContent(std::optional<QString> previewContent, std::optional<QString> title,
                                          std::optional<QString> noteId, QString spaceId,
                                          std::optional<Moment> updateTime, bool newest) {
    const QString id = noteId.value_or(_noteId);
    if (previewContent == _previewContent && mindCardMicros(updateTime) == mindCardMicros(_updateTime) &&
        title == _title && spaceId == _spaceId && id == _noteId)
        return;
    // Parsed before any field changes, since the guard needs the new node count. Equal times count
    // as not newer: at the same time, 3 nodes against 8 shown are refused and 8 against 3 are
    // taken. If either time is missing the guard does not apply.
    const MindMapPreviewData next = parsePreviewSnapshot(previewContent, title, id, spaceId, updateTime)->data;
    // Older data with fewer nodes never replaces what is shown.
    if (!newest && updateTime && _updateTime && !(updateTime->microsecondsSinceEpoch() > _updateTime->microsecondsSinceEpoch()) &&
        next.nodeCount() < _previewData.nodeCount())
        return;
    _previewContent = std::move(previewContent);
    _title = std::move(title);
    _noteId = id;
    _spaceId = std::move(spaceId);
    _updateTime = updateTime;
    _previewData = next;
    updateView();
}

void MindMapCardController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcController::onDidUpdateWidget(context, oldController);
    auto *old = qobject_cast<MindMapCardController *>(oldController);
    if (!old || old == this)
        return;
    // The controller's own values are copied out before the old state overwrites them. The guard
    // in updateContent then compares them with what the old controller showed, and a refused
    // update leaves that older preview in place.
    const auto content = _previewContent;
    const auto title = _title;
    const auto time = _updateTime;
    const QString spaceId = _spaceId;
    const QString noteId = _noteId;
    _previewContent = old->_previewContent;
    _title = old->_title;
    _updateTime = old->_updateTime;
    _previewData = old->_previewData;
    _spaceId = old->_spaceId;
    _noteId = old->_noteId;
    updateContent(content, title, noteId, spaceId, time);
}

QString MindMapCardController::renderKey() const {
    // An absent time is written as 0, and an absent title or content as empty text.
    return QStringLiteral("%1|%2|%3")
        .arg(mindCardMicros(_updateTime).value_or(0))
        .arg(_title.value_or(QString()))
        .arg(qHash(_previewContent.value_or(QString())));
}

} // namespace zorv
