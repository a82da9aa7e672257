#pragma once
// A key store that is not there: every request fails with the error the system's store gives
// when it has no Secret Service (or a locked keyring nobody unlocks), and nothing is kept.
#include "zorvline_shared/secret_store.h"

namespace zorv::test {

class KeyStoreAway : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override {
        ++reads;
        throw SecretStoreError("系统密钥库不可用：读取密钥失败（系统密钥库没有响应）");
    }
    QCoro::Task<> write(QString, QString) override {
        ++writes;
        throw SecretStoreError("系统密钥库不可用：保存密钥失败（系统密钥库没有响应）");
    }
    QCoro::Task<> remove(QString) override {
        ++removes;
        throw SecretStoreError("系统密钥库不可用：删除密钥失败（系统密钥库没有响应）");
    }
    int reads = 0;
    int writes = 0;
    int removes = 0;
};

} // namespace zorv::test
