/*
 * Keeps the global skills of one device in a GlobalSkillStore and tells listeners about changes.
 * Reads pass straight to the store. Writes first await the store and only then send on _events, so
 * a listener that reads back finds the change stored, and a store call that throws sends nothing.
 * Local edits get fresh times here, while the merge paths leave times to their callers. Events
 * carry just the kind of change, so listeners must read the skills again to see what changed.
 */
#include "zorvpilot/service/global_skill_manager.h"

#include "zorvline_shared/change_time.h"
#include "zorvline_shared/instance_map.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/global_skill_store.h"

#include <algorithm>

namespace zorv::pilot {

QString toString(GlobalSkillChangeType type) {
    switch (type) {
    case GlobalSkillChangeType::created:
        return QStringLiteral("GlobalSkillChangeType.created");
    case GlobalSkillChangeType::updated:
        return QStringLiteral("GlobalSkillChangeType.updated");
    case GlobalSkillChangeType::deleted:
        return QStringLiteral("GlobalSkillChangeType.deleted");
    }
    // Reached only by a value outside the enumerators; leaving out a default case lets compilers
    // warn when a new enumerator has no text.
    return {};
}

class GlobalSkillManagerImpl final : public GlobalSkillManager {
public:
    explicit GlobalSkillManagerImpl(const QString &deviceId) : _store(DatabaseManager::getInstance(deviceId)) {}

    QCoro::Task<std::optional<GlobalSkillEntity>> getSkill(QString uuid) override { co_return co_await _store.find(uuid); }

    QCoro::Task<std::optional<GlobalSkillEntity>> getSkillIncludingDeleted(QString uuid) override {
        co_return co_await _store.findIncludingDeleted(uuid);
    }

    QCoro::Task<QList<GlobalSkillEntity>> getAllSkills() override { co_return co_await _store.findAll(); }

    QCoro::Task<QList<GlobalSkillEntity>> getAllSkillsIncludingDeleted() override {
        co_return co_await _store.findAllIncludingDeleted();
    }

    // Overwrites whatever create and update times the caller set, giving both the same moment. The
    // caller should go on with the returned entity, since its own copy still has the old times.
    QCoro::Task<GlobalSkillEntity> createSkill(GlobalSkillEntity skill) override {
        const Moment now = Moment::now();
        SkillChanges changes;
        changes.createTime = now;
        changes.updateTime = now;
        GlobalSkillEntity stored = skill.copyWith(changes);
        co_await _store.save(stored);
        _events.send({GlobalSkillChangeType::created});
        co_return stored;
    }

    QCoro::Task<> updateSkill(GlobalSkillEntity skill) override {
        const std::optional<GlobalSkillEntity> existing = co_await _store.findIncludingDeleted(skill.uuid);
        SkillChanges changes;
        // The new time is derived from the later of the stored and incoming times, so an edit
        // based on an old copy does not fall behind the row. With 500 stored and 300 incoming,
        // changeTimeAfter gets 500; with no stored row it gets the incoming time.
        changes.updateTime = changeTimeAfter(existing ? std::max(existing->updateTime, skill.updateTime) : skill.updateTime);
        GlobalSkillEntity stored = skill.copyWith(changes);
        co_await _store.save(stored);
        _events.send({GlobalSkillChangeType::updated});
    }

    // Saves the entity exactly as given, update time included, unlike updateSkill, which stamps a
    // new one.
    QCoro::Task<> saveMerged(GlobalSkillEntity skill) override {
        // Must run before the save: afterwards the row would be there in either case and created
        // could not be told from updated. Soft-deleted rows count as existing, so bringing one
        // back is reported as updated.
        const std::optional<GlobalSkillEntity> existing = co_await _store.findIncludingDeleted(skill.uuid);
        co_await _store.save(skill);
        _events.send({existing ? GlobalSkillChangeType::updated : GlobalSkillChangeType::created});
    }

    QCoro::Task<StoredMerge<GlobalSkillEntity>> mergeSkill(QString uuid, MergeChoice<GlobalSkillEntity> choose) override {
        StoredMerge<GlobalSkillEntity> merged = co_await _store.mergeRow(std::move(uuid), std::move(choose));
        // When the merge kept the stored row nothing was written, so no event goes out.
        if (merged.saved)
            _events.send({merged.before ? GlobalSkillChangeType::updated : GlobalSkillChangeType::created});
        co_return merged;
    }

    // A soft delete: the row is saved again with its deleted mark and times, not removed. A uuid
    // that find does not return ends quietly, with no write and no event.
    QCoro::Task<> deleteSkill(QString uuid) override {
        const std::optional<GlobalSkillEntity> skill = co_await _store.find(uuid);
        if (!skill)
            co_return;
        const Moment now = changeTimeAfter(skill->updateTime);
        SkillChanges changes;
        changes.deleted = 1;
        changes.deleteTime = std::optional<Moment>(now);
        changes.updateTime = now;
        GlobalSkillEntity stored = skill->copyWith(changes);
        co_await _store.save(stored);
        _events.send({GlobalSkillChangeType::deleted});
    }

    // Writes a new update time and sends updated even when the flag already has the requested
    // value.
    QCoro::Task<> setSkillEnabled(QString uuid, bool enabled) override {
        const std::optional<GlobalSkillEntity> skill = co_await _store.find(uuid);
        if (!skill)
            co_return;
        SkillChanges changes;
        changes.enabled = enabled ? 1 : 0;
        changes.updateTime = changeTimeAfter(skill->updateTime);
        GlobalSkillEntity stored = skill->copyWith(changes);
        co_await _store.save(stored);
        _events.send({GlobalSkillChangeType::updated});
    }

    Broadcast<GlobalSkillChangeEvent> &onSkillChanged() override { return _events; }

private:
    GlobalSkillStore _store;
    Broadcast<GlobalSkillChangeEvent> _events;
};

GlobalSkillManager &GlobalSkillManager::getInstance(const QString &deviceId) {
    static InstanceMap<GlobalSkillManager> instances;
    // The map is a function-local static, built on the first call and shared by later ones. The
    // factory captures deviceId by reference, so it has to run before this call returns.
    return instances.get(deviceId, [&] { return new GlobalSkillManagerImpl(deviceId); });
}

} // namespace zorv::pilot
