/*
 * Gives the note providers their shared helpers for note types, the user id and cached JSON, and
 * the base versions of the writes that carry a generation. Those base versions pass on to the
 * plain write for generation 0 and otherwise do nothing.
 */
#include "widgets/editor/provider/note_item_provider.h"

#include "service/util/current_user.h"
#include "widgets/editor/provider/note_provider_support.h"
#include "config/config_service.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <stdexcept>

namespace zorv {

bool isRichTextNoteType(const QString &type) {
    // Ignores case: "RichText" and "plaintext" match, "enrich" does not.
    const QString lower = type.toLower();
    return lower == QStringLiteral("rich") || lower.contains(QStringLiteral("richtext")) ||
           lower.contains(QStringLiteral("text"));
}

std::optional<std::int64_t> currentUserIdNumber() {
    const std::optional<QString> id = CurrentUser::idText();
    if (!id)
        return std::nullopt;
    bool ok = false;
    // Spaces around the number are accepted; text such as "12a" or a number beyond 64 bits gives
    // none.
    const qint64 value = id->trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<Json> readProviderCache(const QString &key) {
    const std::optional<Json> raw = configService().readRaw(key);
    if (!raw || raw->is_null())
        return std::nullopt;
    // A wrong type throws while a missing value gives none, so callers can tell damage from an
    // empty cache.
    if (!raw->is_string())
        throw std::runtime_error("cache value is not a text");
    const QString text = raw->get<QString>();
    if (text.isEmpty())
        return std::nullopt;
    return parseOutsideJson(text);
}

NoteItemProvider::~NoteItemProvider() = default;

QCoro::Task<> NoteItemProvider::saveCacheForPersistenceGeneration(std::int64_t generation,
                                                                  const ZorvNotePersistenceSnapshot *) {
    // The snapshot is not passed on to saveCache.
    if (generation == 0)
        co_await saveCache();
}

QCoro::Task<> NoteItemProvider::saveNoteForPersistenceGeneration(std::int64_t generation,
                                                                 const ZorvNotePersistenceSnapshot *) {
    if (generation == 0)
        co_await saveNote();
}

QCoro::Task<> NoteItemProvider::updateTitleForPersistenceGeneration(QString title, std::int64_t generation,
                                                                    const ZorvNotePersistenceSnapshot *) {
    if (generation == 0)
        co_await updateTitle(std::move(title));
}

} // namespace zorv
