#include "features/settings/ui/space/create/space_connection_test.h"

#include "core/space/space_config.h"
#include "features/sync/service/zorvkeep_util.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <array>
#include <exception>
#include <stdexcept>

namespace zorv {

QCoro::Task<> SpaceConnectionTest::run(SpaceConfig config) {
    std::shared_ptr<zorvkeep::ZorvkeepStorageClientService> client =
        co_await ZorvkeepUtil::createZorvkeepStorage(std::move(config));
    if (!client)
        throw std::runtime_error(kNoClient.toStdString());
    co_await performStorageTest(std::move(client));
}

QCoro::Task<> SpaceConnectionTest::performStorageTest(std::shared_ptr<zorvkeep::ZorvkeepStorageClientService> client) {
    const QByteArray payload =
        (QStringLiteral("Zorvline Connection Test - ") + QDateTime::currentDateTime().toString(Qt::ISODateWithMs))
            .toUtf8();
    // A request the server never answered (no status): each further one would wait out its own
    // time-out in turn, so the test ends with that failure at once.
    const auto unanswered = [](const std::exception_ptr &error) { return zorvkeep::httpStatusOf(error) == 0; };
    // A base folder the server does not have yet is made; one it refuses ends the test.
    co_await client->ensureBaseFolder();
    try {
        co_await client->createFolder(kFolder);
    } catch (...) {
        // A back end without folders, or one that has it already: the write says whether it works.
        if (unanswered(std::current_exception()))
            throw;
    }
    std::exception_ptr failure;
    try {
        co_await client->writeFile(kFile, payload);
        const std::optional<QByteArray> back = co_await client->readFile(kFile);
        if (!back)
            throw std::runtime_error(kReadFailed.toStdString());
        if (back->size() != payload.size() || *back != payload)
            throw std::runtime_error(kMismatch.toStdString());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && unanswered(failure))
        std::rethrow_exception(failure);
    try {
        co_await client->deleteFolder(kFolder);
    } catch (...) {
        // The first failure, if any, is the one that counts.
    }
    if (failure)
        std::rethrow_exception(failure);
}

namespace {
QString spaceKeyUuidHex() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char *>(words.data()), 16);
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);
    return QString::fromLatin1(bytes.toHex());
}
} // namespace

QString SpaceKeyGenerator::newSecret() { return spaceKeyUuidHex() + spaceKeyUuidHex(); }

QString SpaceKeyGenerator::newKeyId(qint64 nowMs) { return QStringLiteral("key_") + QString::number(nowMs); }

} // namespace zorv
