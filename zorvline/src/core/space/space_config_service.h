#pragma once
// The list of spaces and the current-space pointer, kept in the configuration
// store under "zorvline.space.configList" and "zorvline.space.currentSpace".
// Secret members of the server and key settings live in the secret store.
#include "core/space/space_config.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zorv {

class SpaceConfigServiceImpl;

class SpaceConfigService {
public:
    static inline const QString kConfigListKey = QStringLiteral("zorvline.space.configList");
    static inline const QString kCurrentSpaceKey = QStringLiteral("zorvline.space.currentSpace");

    // The one service of the process.
    static SpaceConfigServiceImpl &instance();
};

class SpaceConfigServiceImpl {
public:
    // Every readable space, in list order; the first entry of a storage path wins.
    QCoro::Task<QList<SpaceConfig>> queryAllConfigs();
    QCoro::Task<std::optional<SpaceConfig>> queryConfig(QString uuid);
    QString getCurrentSpaceId() const;
    QCoro::Task<std::optional<SpaceConfig>> getCurrentSpace();

    QCoro::Task<> addConfig(SpaceConfig config);
    QCoro::Task<> updateConfig(SpaceConfig config);
    QCoro::Task<> deleteConfig(QString uuid);
    QCoro::Task<> updateCurrentSpace(QString uuid);
    // A new space "默认空间" in the documents folder, made current; its uuid.
    QCoro::Task<QString> createDefaultSpace();

    // A space known to this process only (a debug page's fixture): queryConfig finds it, while
    // it is never listed, stored or kept in the secret store.
    void addTransientConfig(SpaceConfig config);

    // The name of a secret-store item of a space.
    static QString secretKeyName(const QString &spaceUuid, const QString &member);

    // Whether the last read of that space left out its secret `member` ("serverConfig.password",
    // "serverConfig.secretKey", "keyConfig.secret") because the system's key store could not
    // give it: a screen shows it as unreadable, not as unset (a save without it keeps it).
    bool secretUnread(const QString &spaceUuid, const QString &member) const;
    static inline const QString kKeyStoreProblem =
        QStringLiteral("无法读取空间的同步密码和密钥：系统密钥库不可用，请启动并解锁系统密钥库后重新打开应用");

private:
    struct Entry {
        std::optional<SpaceConfig> config; // null: an entry that could not be read, kept as it is
        Json raw;
    };
    QCoro::Task<QList<Entry>> readEntries();
    QCoro::Task<> saveAllEntries(QList<Entry> entries);
    QCoro::Task<SpaceConfig> withSecrets(SpaceConfig config);

    AsyncMutex _lock; // list operations run one after another
    QList<SpaceConfig> _transient;
    QSet<QString> _unread; // "<uuid>.<member>" left out at the last read
};

} // namespace zorv
