#pragma once
// Small helpers the two note providers share, and the one rule by which an open editor
// and the other writers of its item (sync merges, MCP tools, assistant and agent
// functions, another window) keep each other's work:
// - every other writer announces its change (an edit event marked "refresh");
// - an editor without unsaved typing reloads the newer row at once;
// - an editor with unsaved typing keeps it, and its save never writes over a row newer
//   than the one its content is based on: fields only it changed are its own, fields only
//   the other writer changed are taken, and where both changed the same content the
//   editor's version is saved while the other stays as a version in the item's history,
//   which the user is told;
// - a cache records the row version it was based on, and the caches left by a crash are
//   saved at start-up under the same rule.
#include "parts/editor/provider/note_item_provider.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json_fwd.h"

#include <functional>
#include <string>
#include <vector>

namespace zorv {

struct EditEvent;
struct ZorvResponse;

// The signed-in user's id as a number; none when nobody is signed in.
std::optional<std::int64_t> currentUserIdNumber();

// Starts provider work without waiting; a provider owned by a shared pointer is kept
// alive until the work ends.
inline void startProviderWork(NoteItemProvider *provider, std::function<QCoro::Task<>()> work) {
    std::shared_ptr<NoteItemProvider> keep = provider->weak_from_this().lock();
    fireAndForget([keep, work = std::move(work)]() { return work(); });
}

// ---- caches

struct ProviderEditorFields;

// One cache value: the content record's JSON map, the stored row version it was based on,
// kept under "baseUpdateTime" after the record's keys (null: no row was stored then), and the
// editor's fields of that row under "baseFields": those that tell whether a side changed
// (the compared fields of each group, and the tags), only where they differ from the
// record's, null for a field the row did not have. With them a later merge needs no lookup
// of the row in the history, where a row written by a tag rename or a move is not.
struct ProviderCacheEntry {
    Json record;
    // False for a value written before caches named their base.
    bool namesBase = false;
    std::optional<std::int64_t> base;
    // The row the cache was based on, as far as its editor's fields go (the record's other
    // fields stand in for the rest); none for a value written before caches kept them, or
    // with no row stored then.
    std::optional<Json> baseRow;
};
// The cache value under the key: none for a missing, null or empty value; throws for a
// value that is not a text or not JSON.
std::optional<ProviderCacheEntry> readProviderCache(const QString &key);
// Writes the record's map with its base under the key. The store writes it to disk in the
// background; a failed write is told to the user (once until a write succeeds again), the
// value staying in memory for the store's next write.
void writeProviderCache(const QString &key, const Json &record, std::optional<std::int64_t> base);
// The same with the base row's editor fields (none: no row was stored then); the base
// version is the row's "updateTime".
void writeProviderCache(const QString &key, const Json &record, const std::optional<Json> &baseRow,
                        const ProviderEditorFields &fields);
// The text the second form stores: it reads nothing but its arguments, so a worker can make
// it from a snapshot.
std::string encodeProviderCache(const Json &record, const Json *baseRow, const ProviderEditorFields &fields);
// Stores a text made by encodeProviderCache under the key, as writeProviderCache does.
void storeEncodedProviderCache(const QString &key, std::string text);
// How many cache texts were encoded on the UI thread and off it since the start.
struct ProviderCacheEncodings {
    int onUiThread = 0;
    int offUiThread = 0;
};
ProviderCacheEncodings providerCacheEncodings();
// Whether the cache under the key holds exactly this record (whatever base it names).
bool providerCacheHolds(const QString &key, const Json &record);

// ---- rows

// The update time of a row's JSON map ("updateTime") in milliseconds; none without one.
std::optional<std::int64_t> providerRowVersion(const Json &row);
inline std::optional<std::int64_t> providerVersionOf(const std::optional<Moment> &updateTime) {
    return updateTime ? std::optional<std::int64_t>(updateTime->millisecondsSinceEpoch()) : std::nullopt;
}

// The update time a write answered with ("updateTime" of its data); none without one.
std::optional<Moment> providerWrittenTime(const ZorvResponse &answer);

// The fields of a record that its editor writes: groups that change together (compared on
// their first fields, carried whole) and the tags text, merged as a set. Every other field
// is the stored row's.
struct ProviderEditorFields {
    struct Group {
        std::vector<std::string> compared;
        std::vector<std::string> carried;
    };
    std::vector<Group> groups;
    std::string tags;
};

struct ProviderRowMerge {
    Json row;
    // Both sides changed one group: the editor's version is in `row`, the stored one
    // only in the item's history.
    bool conflict = false;
};
// The editor's record `ours`, based on `base` (none when unknown), over the stored row
// `theirs` that changed since.
ProviderRowMerge mergeOverChangedRow(const std::optional<Json> &base, const Json &ours, const Json &theirs,
                                     const ProviderEditorFields &fields);
// Whether the two records differ in any of the editor's fields.
bool editorFieldsDiffer(const Json &a, const Json &b, const ProviderEditorFields &fields);

// ---- open editors

enum class OutsideChangeStep { ignore, reload, keep };
// What an open editor of the provider's item does with an edit event. An event (of a note
// or a document) that announces another writer's change of the item (marked "refresh"; a
// history restore is the screens' own) makes an editor without unsaved typing reload and one with unsaved
// typing keep it. The editor's own writes and rows of the version it holds are ignored.
OutsideChangeStep outsideChangeStep(const NoteItemProvider &provider, const EditEvent &event, bool unsavedTyping);

// What the providers tell the user (another version kept, a cache that could not be
// written): the App's toast unless a test puts its own.
void setNoteProviderNotice(std::function<void(const QString &text)> notice);
void showNoteProviderNotice(const QString &text);

// Saves, under the rule above, every note and document cache left in the configuration
// store for items of the space (the program ended before their editors saved).
QCoro::Task<> saveLeftoverEditorCaches(QString spaceId);

} // namespace zorv
