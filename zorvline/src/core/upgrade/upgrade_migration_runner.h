#pragma once
// The upgrade steps that rework a space's data once, after a release that
// needs it, and the runner that takes them in version order.
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace zorv {

class AppMigration {
public:
    virtual ~AppMigration() = default;
    virtual int version() const = 0;
    virtual QCoro::Task<> up(QString spaceId) = 0;
};

// Rebuilds the space's tags, tag relations and tag use counts from the tags text of its items.
class V21TagMigration : public AppMigration {
public:
    int version() const override { return 21; }
    QCoro::Task<> up(QString spaceId) override;
};

// Reloads every row of the space from its sync back end. A space with a back end whose
// reload did not happen fails the step (it runs again at the next start); a space
// without one has nothing to reload.
class V23DataReloadMigration : public AppMigration {
public:
    int version() const override { return 24; }
    QCoro::Task<> up(QString spaceId) override;
};

class UpgradeMigrationRunner {
public:
    // The registered steps, in registry order.
    static const QList<std::shared_ptr<AppMigration>> &migrations();
    // The highest registered version (0 with none).
    static int currentVersion();
    // Runs the steps with from < version <= to in ascending order; fails with the first failure.
    static QCoro::Task<> run(int from, int to, QString spaceId);
};

} // namespace zorv
