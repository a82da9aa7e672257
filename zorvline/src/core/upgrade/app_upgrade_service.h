#pragma once
// The upgrade steps of one space: each space remembers the version of the
// last step it passed, and checkAndUpgrade runs the ones it has not. One
// process-wide lock lets one space upgrade at a time.
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace zorv {

// The configuration store is not open: nothing could be remembered, so nothing runs.
class UpgradeStoreClosedError : public std::runtime_error {
public:
    UpgradeStoreClosedError() : std::runtime_error("the configuration store is not open; the upgrade steps wait for it") {}
};

class AppUpgradeService {
public:
    virtual ~AppUpgradeService() = default;
    virtual QCoro::Task<> checkAndUpgrade() = 0;
    virtual std::optional<int> getCurrentVersion() const = 0;
};

class AppUpgradeServiceImpl : public AppUpgradeService {
public:
    static AppUpgradeServiceImpl &getInstance(const QString &spaceId);
    const QString &spaceId() const { return _spaceId; }

    // Runs the pending steps and stores the version; fails with a step's error, or with
    // UpgradeStoreClosedError before any step when the configuration store is closed.
    QCoro::Task<> checkAndUpgrade() override;
    // The stored version; none when the store is not open.
    std::optional<int> getCurrentVersion() const override;

    static QString versionKey(const QString &spaceId) {
        return QStringLiteral("zorvline.app.currentUpgradeVersion.") + spaceId;
    }

private:
    explicit AppUpgradeServiceImpl(QString spaceId) : _spaceId(std::move(spaceId)) {}
    QCoro::Task<> performUpgrade(int from, int to);
    void updateVersion(int version);
    QString line(const QString &text) const;

    QString _spaceId;
};

} // namespace zorv
