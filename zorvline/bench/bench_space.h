#pragma once
// A configured space in a folder of its own, for the App's benchmarks.
#include "testsupport/run_task.h"
#include "config/config_service.h"
#include "service/space/space_config_service.h"
#include "zorvline_local/local_database.h"
#include "zorvline_shared/secret_store.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

namespace zorv::bench {

// Lets the hand-offs and events that the writes started run out.
inline void settle() {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

struct BenchSpace {
    QTemporaryDir configDir, spaceDir;
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    BenchSpace() {
        configService().resetForTests();
        test::run(configService().init(configDir.path()));
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        SpaceConfig c;
        c.uuid = id;
        c.storagePath = spaceDir.path();
        test::run(SpaceConfigService::instance().addConfig(c));
    }
    ~BenchSpace() {
        settle();
        test::run(LocalDatabase::close());
    }
};

} // namespace zorv::bench
