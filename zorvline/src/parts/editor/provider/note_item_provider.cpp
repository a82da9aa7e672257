/*
 * Gives the answers that are the same for every kind of item: whether a type counts as rich text,
 * the signed-in user's id as a number, and the default generation-aware operations, which hand
 * over to the plain virtual ones.
 */
#include "parts/editor/provider/note_item_provider.h"

#include "core/utils/current_user.h"
#include "parts/editor/provider/note_provider_support.h"

namespace zorv {

bool isRichTextNoteType(const QString &type) {
    // The bare word "rich" must be the whole type, while "text" may stand anywhere: "Plaintext"
    // passes and "RichNote" does not.
    const QString lower = type.toLower();
    return lower == QStringLiteral("rich") || lower.contains(QStringLiteral("richtext")) ||
           lower.contains(QStringLiteral("text"));
}

std::optional<std::int64_t> currentUserIdNumber() {
    const std::optional<QString> id = CurrentUser::idText();
    if (!id)
        return std::nullopt;
    bool ok = false;
    const qint64 value = id->trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

NoteItemProvider::~NoteItemProvider() = default;

// With a generation other than 0 this default finishes without writing and without an error; a
// provider that counts generations has to override it.
QCoro::Task<> NoteItemProvider::saveCacheForPersistenceGeneration(std::int64_t generation,
                                                                  const ZorvNotePersistenceSnapshot *) {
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
