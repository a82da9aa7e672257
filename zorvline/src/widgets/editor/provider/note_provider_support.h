#pragma once
// Small helpers the two note providers share.
#include "widgets/editor/provider/note_item_provider.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json_fwd.h"

#include <functional>

namespace zorv {

// The parsed JSON of a cache value: none for a missing, null or empty value; throws for a
// value that is not a text or not JSON.
std::optional<Json> readProviderCache(const QString &key);

// The signed-in user's id as a number; none when nobody is signed in.
std::optional<std::int64_t> currentUserIdNumber();

// Starts provider work without waiting; a provider owned by a shared pointer is kept
// alive until the work ends.
inline void startProviderWork(NoteItemProvider *provider, std::function<QCoro::Task<>()> work) {
    std::shared_ptr<NoteItemProvider> keep = provider->weak_from_this().lock();
    fireAndForget([keep, work = std::move(work)]() { return work(); });
}

} // namespace zorv
