#pragma once
#include "core/config/config_service.h"
#include "core/event/change_course.h"
#include "core/lifecycle/pending_writes.h"
#include "core/space/space_config_service.h"
#include "features/sync/service/zorvkeep_service.h"
#include "space_work_wait.h"
#include "testsupport/test_support.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/secret_store.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

// A configured space of its own per test, with the facade's peer messages recorded.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace zorv;
        configService().resetForTests();
        test::run(configService().init(configDir.path()));
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        spaceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        SpaceConfig c;
        c.uuid = spaceId;
        c.storagePath = spaceDir.path();
        test::run(SpaceConfigService::instance().addConfig(c));
        peer = ZorvkeepServiceImpl::addPeerSender([this](const SyncDataMessage &m) -> QCoro::Task<> {
            sent.append(m);
            order.append(QStringLiteral("facade:") + m.dataType);
            co_return;
        });
    }
    void TearDown() override {
        zorv::ZorvkeepServiceImpl::removePeerSender(peer);
        // The saves the case's editors and pages started as they went end before the space's
        // database closes, instead of being left half done with the case.
        EXPECT_TRUE(zorv::test::waitForSpaceWorkToEnd()) << "a save outlived the case";
        zorv::test::run(zorv::LocalDatabase::close());
        zorv::configService().resetForTests();
    }
    // Everything the services' writes handed on and announced has arrived, and what the
    // event loop queued beside it has run.
    void settle() {
        EXPECT_TRUE(zorv::test::waitUntil([] { return zorv::ChangeCourse::running() == 0; }));
        zorv::test::pump(std::chrono::milliseconds(50));
    }
    QTemporaryDir configDir, spaceDir;
    QString spaceId;
    int peer = 0;
    QList<zorv::SyncDataMessage> sent;
    QStringList order;
};
