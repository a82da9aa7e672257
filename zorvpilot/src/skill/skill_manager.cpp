/*
 * Manages the skill records of one device and announces each successful change. Reads go straight
 * to the store; writes build a changed copy, save it and then send an event that carries the
 * employee id. The event comes after the awaited save, so a failed save throws to the caller and
 * listeners hear nothing. Deletion only marks the row, which is why the writing methods look rows
 * up with the deleted ones included. getInstance() hands out the managers by device id.
 */
#include "zorvpilot/skill/skill_manager.h"

#include "zorvline_shared/change_time.h"
#include "zorvline_shared/instance_map.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/skill_store.h"
#include "zorvpilot/utils/logger.h"

#include <algorithm>

namespace zorv::pilot {
namespace {

class SkillManagerImpl final : public SkillManager {
public:
    explicit SkillManagerImpl(const QString &deviceId)
        : _store(DatabaseManager::getInstance(deviceId)), _log(QStringLiteral("SkillManager")) {}

    QCoro::Task<QList<AiEmployeeSkillEntity>> getSkills(QString employeeId) override {
        co_return co_await _store.findByEmployee(employeeId);
    }

    QCoro::Task<QList<AiEmployeeSkillEntity>> getAllSkills() override { co_return co_await _store.findAll(); }

    QCoro::Task<std::optional<AiEmployeeSkillEntity>> getSkillIncludingDeleted(QString uuid) override {
        co_return co_await _store.findIncludingDeleted(uuid);
    }

    // One moment serves both times, so a new record starts with createTime equal to updateTime.
    // The caller gets the stamped copy back, since its own argument is not changed.
    QCoro::Task<AiEmployeeSkillEntity> createSkill(AiEmployeeSkillEntity skill) override {
        const Moment now = Moment::now();
        SkillChanges changes;
        changes.createTime = now;
        changes.updateTime = now;
        AiEmployeeSkillEntity stored = skill.copyWith(changes);
        co_await _store.save(stored);
        _events.send({SkillChangeType::created, stored.employeeId});
        co_return stored;
    }

    QCoro::Task<> updateSkill(AiEmployeeSkillEntity skill) override {
        const std::optional<AiEmployeeSkillEntity> existing = co_await _store.findIncludingDeleted(skill.uuid);
        SkillChanges changes;
        // The new time is derived from the later of the stored and the passed one: with 500 stored
        // and 300 passed, changeTimeAfter() gets 500. An unknown uuid leaves just the passed time.
        changes.updateTime = changeTimeAfter(existing ? std::max(existing->updateTime, skill.updateTime) : skill.updateTime);
        AiEmployeeSkillEntity stored = skill.copyWith(changes);
        co_await _store.save(stored);
        _events.send({SkillChangeType::updated, stored.employeeId});
    }

    QCoro::Task<> saveMerged(AiEmployeeSkillEntity skill) override {
        // The lookup has to come before the save, because afterwards the row exists in either case
        // and a new skill would be announced as updated. A row marked as deleted counts as
        // existing.
        const std::optional<AiEmployeeSkillEntity> existing = co_await _store.findIncludingDeleted(skill.uuid);
        // Unlike updateSkill(), this saves the record with the times it came with.
        co_await _store.save(skill);
        _events.send({existing ? SkillChangeType::updated : SkillChangeType::created, skill.employeeId});
    }

    QCoro::Task<StoredMerge<AiEmployeeSkillEntity>> mergeSkill(QString uuid,
                                                               MergeChoice<AiEmployeeSkillEntity> choose) override {
        StoredMerge<AiEmployeeSkillEntity> merged = co_await _store.mergeRow(std::move(uuid), std::move(choose));
        // When nothing was saved there is no change to announce. Otherwise the row's state before
        // the merge decides between updated and created.
        if (merged.saved)
            _events.send({merged.before ? SkillChangeType::updated : SkillChangeType::created, merged.saved->employeeId});
        co_return merged;
    }

    QCoro::Task<> deleteSkill(QString uuid) override {
        _log.debug(QStringLiteral("deleteSkill: uuid=") + uuid);
        // A row that is already marked is found too, so deleting it again saves it with new times
        // and sends another event.
        const std::optional<AiEmployeeSkillEntity> skill = co_await _store.findIncludingDeleted(uuid);
        if (!skill) {
            _log.warn(QStringLiteral("deleteSkill: 技能不存在, uuid=") + uuid);
            co_return;
        }
        const Moment now = changeTimeAfter(skill->updateTime);
        SkillChanges changes;
        changes.deleted = 1;
        changes.deleteTime = std::optional<Moment>(now);
        changes.updateTime = now;
        AiEmployeeSkillEntity stored = skill->copyWith(changes);
        std::exception_ptr failure;
        // The failure is logged with the skill's name and then rethrown, which also skips the
        // success line and the event.
        try {
            co_await _store.save(stored);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            _log.error(QStringLiteral("deleteSkill: 保存失败, uuid=") + uuid + QStringLiteral(", name=") + skill->name,
                       failure);
            std::rethrow_exception(failure);
        }
        _log.info(QStringLiteral("deleteSkill: 删除成功, uuid=") + uuid + QStringLiteral(", name=") + skill->name);
        _events.send({SkillChangeType::deleted, stored.employeeId});
    }

    QCoro::Task<> setSkillEnabled(QString uuid, bool enabled) override {
        const std::optional<AiEmployeeSkillEntity> skill = co_await _store.findIncludingDeleted(uuid);
        // A missing or deleted skill is left alone without an error or an event, so switching
        // cannot bring a deleted one back.
        if (!skill || skill->deleted == 1)
            co_return;
        SkillChanges changes;
        changes.enabled = enabled ? 1 : 0;
        changes.updateTime = changeTimeAfter(skill->updateTime);
        AiEmployeeSkillEntity stored = skill->copyWith(changes);
        co_await _store.save(stored);
        _events.send({SkillChangeType::updated, stored.employeeId});
    }

    Broadcast<SkillChangeEvent> &onSkillChanged() override { return _events; }

private:
    SkillStore _store;
    Logger _log;
    Broadcast<SkillChangeEvent> _events;
};

} // namespace

SkillManager &SkillManager::getInstance(const QString &deviceId) {
    // The map is static, so managers outlive the call and later callers can share one store and
    // one event source.
    static InstanceMap<SkillManager> instances;
    return instances.get(deviceId, [&] { return new SkillManagerImpl(deviceId); });
}

} // namespace zorv::pilot
