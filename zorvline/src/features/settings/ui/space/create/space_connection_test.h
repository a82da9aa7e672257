#pragma once
// The storage connection test of a space's sync settings: the base folder made when the
// server lacks it, a file written into "zorvline_test", read back and compared, and the
// folder removed again. Each
// failure throws a std::runtime_error whose text is the one shown to the user.
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zorvkeep {
class ZorvkeepStorageClientService;
}

namespace zorv {

struct SpaceConfig;

struct SpaceConnectionTest {
    static inline const QString kFolder = QStringLiteral("zorvline_test");
    static inline const QString kFile = QStringLiteral("zorvline_test/connection_test.txt");
    static inline const QString kNoClient = QStringLiteral("创建客户端失败，请检查配置");
    static inline const QString kReadFailed = QStringLiteral("读取测试文件失败");
    static inline const QString kMismatch = QStringLiteral("数据一致性校验失败");

    // Builds the storage client of a configuration that is never stored and tests it.
    static QCoro::Task<> run(SpaceConfig config);
    // Tests one client; the test folder is removed whether or not the test passed.
    static QCoro::Task<> performStorageTest(std::shared_ptr<zorvkeep::ZorvkeepStorageClientService> client);
};

// Keys of an encrypted space.
struct SpaceKeyGenerator {
    // Two version-4 UUIDs from the secure random source, dashes removed: 64 lower-case hex digits.
    static QString newSecret();
    // "key_" followed by the milliseconds since the epoch.
    static QString newKeyId(qint64 nowMs);
};

} // namespace zorv
