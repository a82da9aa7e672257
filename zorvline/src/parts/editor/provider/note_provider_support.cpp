/*
 * Keeps an editor's unsaved edits in a local cache together with the stored row they were based
 * on, and uses that base to join them with a row another writer has changed meanwhile. A cache is
 * encoded, handed to the config store and watched until the flush ends; reading it back rebuilds
 * the base row, which the merge needs to tell who changed what. The same row versions decide
 * whether an open editor reloads, keeps its typing or ignores an outside change. Leftover caches
 * are passed on to the providers to be saved.
 */
#include "parts/editor/provider/note_provider_support.h"

#include "core/config/config_service.h"
#include "core/event/data_change_notifier.h"
#include "core/lifecycle/pending_writes.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_client/tags_text.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_local/storage_failure.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace zorv {

namespace {

// Both keys sit inside the cached record's own JSON object, beside its fields. The reader takes
// them out again, so a record field must not use either name.
constexpr const char *kCacheBaseKey = "baseUpdateTime";
constexpr const char *kCacheBaseFieldsKey = "baseFields";

std::function<void(const QString &)> &providerNotice() {
    static std::function<void(const QString &)> notice;
    return notice;
}

// The run of the store's failed writes last told: a run of failed cache writes is told once.
// The run is the store's own, so that it ends with any write that reaches the disk, a
// setting's as well as a cache's, and with the box it belongs to.
std::uint64_t &toldFailingRun() {
    static std::uint64_t run = 0;
    return run;
}

// A missing field reads as null, so in comparisons an absent field and one stored as null are the
// same.
Json providerField(const Json &map, const std::string &key) {
    const auto it = map.find(key);
    return it == map.end() ? Json() : *it;
}

bool providerFieldsSame(const Json &a, const Json &b, const std::vector<std::string> &keys) {
    for (const std::string &key : keys)
        if (providerField(a, key) != providerField(b, key))
            return false;
    return true;
}

// A key that `from` lacks is removed from the row instead of being left, so the listed fields end
// up exactly as `from` has them.
void providerCarryFields(Json &row, const Json &from, const std::vector<std::string> &keys) {
    for (const std::string &key : keys) {
        const auto it = from.find(key);
        if (it == from.end())
            row.erase(key);
        else
            row[key] = *it;
    }
}

std::optional<QString> providerTagsText(const Json &value) {
    if (value.is_string())
        return value.get<QString>();
    return std::nullopt;
}

// The editor's tags over the stored ones: names only the editor added or removed change
// the stored set; without a base nothing of either side is dropped.
Json mergeProviderTags(const std::optional<Json> &base, const Json &ours, const Json &theirs) {
    const QStringList theirNames = tagNamesForServices(providerTagsText(theirs));
    const QStringList ourNames = tagNamesForServices(providerTagsText(ours));
    const QStringList baseNames = base ? tagNamesForServices(providerTagsText(*base)) : QStringList();
    // With base "a, b", ours "a, c" and theirs "a, b, d", this loop keeps a and d and drops b,
    // which the editor removed; the next loop adds c. The result is a, d, c.
    QStringList merged;
    for (const QString &name : theirNames)
        if (!merged.contains(name) && (!base || !baseNames.contains(name) || ourNames.contains(name)))
            merged.append(name);
    // A name in the base and in ours but not in theirs was removed by the other writer, so it is
    // not brought back.
    for (const QString &name : ourNames)
        if (!merged.contains(name) && (!base || !baseNames.contains(name)))
            merged.append(name);
    return Json(joinTagNames(merged));
}

} // namespace

// ---------------------------------------------------------------- caches

std::optional<ProviderCacheEntry> readProviderCache(const QString &key) {
    // No value, null and an empty text all mean "no cache". Anything else that is not a text
    // holding a JSON object throws, so callers need a handler around this.
    const std::optional<Json> raw = configService().readRaw(key);
    if (!raw || raw->is_null())
        return std::nullopt;
    if (!raw->is_string())
        throw std::runtime_error("cache value is not a text");
    const QString text = raw->get<QString>();
    if (text.isEmpty())
        return std::nullopt;
    Json parsed = parseOutsideJson(text);
    if (!parsed.is_object())
        throw std::runtime_error("cache value is not a record");
    ProviderCacheEntry entry;
    const auto base = parsed.find(kCacheBaseKey);
    if (base != parsed.end()) {
        // Set even when the time is null or cannot be parsed: a cache that says it has no base row
        // differs from one that says nothing about a base.
        entry.namesBase = true;
        if (base->is_string()) {
            if (const std::optional<Moment> at = Moment::tryParse(base->get<QString>()))
                entry.base = at->millisecondsSinceEpoch();
        }
        parsed.erase(kCacheBaseKey);
    }
    std::optional<Json> baseFields;
    const auto fields = parsed.find(kCacheBaseFieldsKey);
    if (fields != parsed.end()) {
        if (fields->is_object())
            baseFields = std::move(*fields);
        parsed.erase(kCacheBaseFieldsKey);
    }
    entry.record = std::move(parsed);
    // The cache stores only the base fields that differed, so the base row is the record with
    // those put back. Record {title: "B", tags: "x"} with base fields {title: "A"} gives {title:
    // "A", tags: "x"}. A null stands for a field the row did not have, hence the erase. Without a
    // base time no row is rebuilt.
    if (baseFields && entry.base) {
        Json row = entry.record;
        for (auto it = baseFields->begin(); it != baseFields->end(); ++it) {
            if (it.value().is_null())
                row.erase(it.key());
            else
                row[it.key()] = it.value();
        }
        entry.baseRow = std::move(row);
    }
    return entry;
}

namespace {

// Without a base this gives null, and the key is still written, which the reader reports as
// `namesBase` with an empty `base`.
Json providerBaseTime(std::optional<std::int64_t> base) {
    return base ? Json(Moment::fromMillisecondsSinceEpoch(*base, true).toRecordString()) : Json();
}

std::atomic<int> &encodingsOnUiThread() {
    static std::atomic<int> count{0};
    return count;
}
std::atomic<int> &encodingsOffUiThread() {
    static std::atomic<int> count{0};
    return count;
}

} // namespace

std::string encodeProviderCache(const Json &record, const Json *baseRow, const ProviderEditorFields &fields) {
    // Counts on which thread the encoding ran; without an application object it counts as off the
    // UI thread. The counters are atomic because encodings may run on several threads.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        encodingsOnUiThread() += 1;
    else
        encodingsOffUiThread() += 1;
    Json value = record;
    value[kCacheBaseKey] = providerBaseTime(baseRow ? providerRowVersion(*baseRow) : std::nullopt);
    if (baseRow) {
        // Only what tells a change: the compared fields of each group and the tags, where the
        // row had other values than the record (the record's size at most once more).
        Json differing = Json::object();
        // Where the row lacks a field that the record has, null is kept, and the reader turns it
        // back into a missing field.
        auto keep = [&](const std::string &field) {
            const Json was = providerField(*baseRow, field);
            if (was != providerField(record, field))
                differing[field] = was;
        };
        // Fields that are only in a group's `carried` list are not kept, so in a rebuilt base row
        // they show the record's values. Change checks against such a row must use `compared`.
        for (const ProviderEditorFields::Group &group : fields.groups)
            for (const std::string &field : group.compared)
                keep(field);
        if (!fields.tags.empty())
            keep(fields.tags);
        value[kCacheBaseFieldsKey] = std::move(differing);
    }
    return value.dump();
}

ProviderCacheEncodings providerCacheEncodings() { return {encodingsOnUiThread().load(), encodingsOffUiThread().load()}; }

// The encoded record is stored as one JSON text value, the form readProviderCache expects. The
// call returns before the write has reached the disk.
void storeEncodedProviderCache(const QString &key, std::string text) {
    configService().writeRaw(key, Json(std::move(text)));
    // The store writes in the background: its outcome is watched, so that typing that did not
    // reach the disk is not only logged.
    fireAndForget([]() -> QCoro::Task<> {
        // The lambda captures nothing on purpose: the temporary closure is gone once the call
        // returns, while the coroutine may still be suspended in the flush, so a captured `key`
        // would dangle.
        try {
            co_await configService().flush();
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("笔记缓存写入失败: ") + QString::fromUtf8(e.what()));
            // None when a later write reached the disk meanwhile: it holds this typing too.
            const std::uint64_t run = configService().failingWritesRun();
            // Each failed keystroke save of the same run lands here, but only the first shows a
            // notice; a new run has another number and is told again.
            if (run != 0 && run != toldFailingRun()) {
                toldFailingRun() = run;
                showNoteProviderNotice(QStringLiteral("自动保存失败：") + failureTextForUser(std::current_exception()));
            }
        }
    });
}

// Stores only the base's time and no base fields, so reading this cache back gives `base` but no
// `baseRow`.
void writeProviderCache(const QString &key, const Json &record, std::optional<std::int64_t> base) {
    Json value = record;
    value[kCacheBaseKey] = providerBaseTime(base);
    storeEncodedProviderCache(key, value.dump());
}

void writeProviderCache(const QString &key, const Json &record, const std::optional<Json> &baseRow,
                        const ProviderEditorFields &fields) {
    storeEncodedProviderCache(key, encodeProviderCache(record, baseRow ? &*baseRow : nullptr, fields));
}

// Compares the whole record as text after the base keys have been taken out, so a cache with the
// same record and another base still counts as held. An unreadable cache counts as not held.
bool providerCacheHolds(const QString &key, const Json &record) {
    try {
        const std::optional<ProviderCacheEntry> entry = readProviderCache(key);
        return entry && entry->record.dump() == record.dump();
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------- rows

std::optional<std::int64_t> providerRowVersion(const Json &row) {
    // The time may be an integer, taken as it is, or a text, turned into milliseconds. Any other
    // form gives no version, and callers then treat the row as one of unknown age.
    const auto it = row.find("updateTime");
    if (it == row.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    if (it->is_string()) {
        if (const std::optional<Moment> at = Moment::tryParse(it->get<QString>()))
            return at->millisecondsSinceEpoch();
    }
    return std::nullopt;
}

std::optional<Moment> providerWrittenTime(const ZorvResponse &answer) {
    if (!answer.data || !answer.data->is_object())
        return std::nullopt;
    // Only a time given as text is taken here; an integer gives none, unlike in
    // providerRowVersion.
    const auto written = answer.data->find("updateTime");
    if (written == answer.data->end() || !written->is_string())
        return std::nullopt;
    return Moment::tryParse(written->get<QString>());
}

ProviderRowMerge mergeOverChangedRow(const std::optional<Json> &base, const Json &ours, const Json &theirs,
                                     const ProviderEditorFields &fields) {
    ProviderRowMerge out;
    // The result starts as the other writer's row, so every field outside the editor's groups and
    // tags keeps their value.
    out.row = theirs;
    for (const ProviderEditorFields::Group &group : fields.groups) {
        // Equal `compared` fields settle the group: their `carried` fields stay too, even if ours
        // differ in them.
        if (providerFieldsSame(ours, theirs, group.compared))
            continue;
        const bool oursChanged = !base || !providerFieldsSame(ours, *base, group.compared);
        const bool theirsChanged = !base || !providerFieldsSame(theirs, *base, group.compared);
        // A conflict is only reported; the editor's group still goes into the row below. Without a
        // base both sides count as changed, so any differing group is a conflict that ours wins.
        // With base "A", ours "A" and theirs "B", ours is unchanged and "B" stays.
        if (oursChanged && theirsChanged)
            out.conflict = true;
        if (oursChanged)
            providerCarryFields(out.row, ours, group.carried);
    }
    if (!fields.tags.empty()) {
        const Json ourTags = providerField(ours, fields.tags);
        const Json theirTags = providerField(theirs, fields.tags);
        const std::optional<Json> baseTags = base ? std::optional<Json>(providerField(*base, fields.tags)) : std::nullopt;
        // Tags the editor left as in the base never replace theirs. If only the editor changed
        // them, its text is taken unaltered; if both did, they are joined name by name, which does
        // not set `conflict`.
        if (ourTags != theirTags && !(baseTags && ourTags == *baseTags)) {
            if (baseTags && theirTags == *baseTags)
                out.row[fields.tags] = ourTags;
            else
                out.row[fields.tags] = mergeProviderTags(baseTags, ourTags, theirTags);
        }
    }
    return out;
}

// Looks at `carried`, not `compared`, so it also reports differences that the merge would not
// count as a change.
bool editorFieldsDiffer(const Json &a, const Json &b, const ProviderEditorFields &fields) {
    for (const ProviderEditorFields::Group &group : fields.groups)
        if (!providerFieldsSame(a, b, group.carried))
            return true;
    return !fields.tags.empty() && providerField(a, fields.tags) != providerField(b, fields.tags);
}

// ---------------------------------------------------------------- open editors

OutsideChangeStep outsideChangeStep(const NoteItemProvider &provider, const EditEvent &event, bool unsavedTyping) {
    // Notes are announced as notes, pages as documents; an editor takes either for its item.
    if ((event.type != EditEventType::noteUpdated && event.type != EditEventType::docUpdated) || event.id.isEmpty() ||
        event.id != provider.infoUuid())
        return OutsideChangeStep::ignore;
    // The provider's own announcements carry its address as origin; without this check an editor
    // would react to its own save.
    if (event.origin == static_cast<const void *>(&provider))
        return OutsideChangeStep::ignore;
    if (!event.extra || !event.extra->is_object())
        return OutsideChangeStep::ignore;
    const Json &extra = *event.extra;
    // The type check has to come first: indexing a const JSON object with a key it lacks is
    // undefined, and the check rules that out.
    if (!providerField(extra, "refresh").is_boolean() || !extra["refresh"].get<bool>())
        return OutsideChangeStep::ignore;
    const Json restored = providerField(extra, "restored");
    if (restored.is_boolean() && restored.get<bool>())
        return OutsideChangeStep::ignore;
    const Json row = providerField(extra, event.type == EditEventType::docUpdated ? "content" : "note");
    // After a save that stored something other than what is shown, an equal version does not mean
    // the editor is up to date, so the echo test is skipped and the reload can happen.
    if (row.is_object() && !provider.savedOtherThanShown) {
        const std::optional<std::int64_t> version = providerRowVersion(row);
        if (version && version == provider.baseVersion())
            return OutsideChangeStep::ignore; // the row the editor holds (an echo of a sync)
    }
    return unsavedTyping || provider.holdsUnsavedCache() ? OutsideChangeStep::keep : OutsideChangeStep::reload;
}

// An empty function brings back the toast as the way notices are shown.
void setNoteProviderNotice(std::function<void(const QString &)> notice) { providerNotice() = std::move(notice); }

void showNoteProviderNotice(const QString &text) {
    if (providerNotice())
        providerNotice()(text);
    else
        showRichTextToast(text);
}

// `spaceId` is taken by value because the coroutine still needs it after its first suspension,
// when a caller's reference could be gone. `held` lives in the coroutine frame and is therefore
// released only when both loops are done.
QCoro::Task<> saveLeftoverEditorCaches(QString spaceId) {
    // Typing kept only in a cache reaches the rows here: a write the exit waits for.
    const std::shared_ptr<void> held = PendingWrites::instance().hold();
    // The key made for an empty uuid serves as the prefix, and the rest of each key is taken as
    // the uuid, so cacheKey must keep the uuid at the end.
    const QStringList notes = configService().keysWithPrefix(ZorvNoteProvider::cacheKey(QString()));
    for (const QString &key : notes) {
        const QString uuid = key.mid(ZorvNoteProvider::cacheKey(QString()).size());
        // Caught per key, so one cache that cannot be read or saved does not keep the following
        // ones from being saved.
        try {
            co_await ZorvNoteProvider::saveLeftoverCache(uuid, spaceId);
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("保存遗留笔记缓存失败: ") + uuid + QStringLiteral(" ") + QString::fromUtf8(e.what()));
        }
    }
    // Pages start only after every note has been tried, one save at a time, and their keys are
    // listed at that point.
    const QStringList docs = configService().keysWithPrefix(ZorvDocNoteProvider::cacheKey(QString()));
    for (const QString &key : docs) {
        const QString uuid = key.mid(ZorvDocNoteProvider::cacheKey(QString()).size());
        try {
            co_await ZorvDocNoteProvider::saveLeftoverCache(uuid, spaceId);
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("保存遗留文档缓存失败: ") + uuid + QStringLiteral(" ") + QString::fromUtf8(e.what()));
        }
    }
}

} // namespace zorv
