/*
 * Seals API keys with AES-GCM for storage and opens them again, both as single values and inside
 * the JSON text of a provider configuration. The data key lives in the secret store under a name
 * made from the device id, and loadKey() keeps it in memory once read. Encryption loads the key
 * itself and creates one when none is stored; decryption is synchronous and opens sealed values
 * only after prepareForReading() has loaded the key. Configuration texts go through
 * rewriteApiKeyMembers(), which changes top-level "apiKey" strings alone. A prefix marks sealed
 * values, so plain ones pass through decryption unchanged.
 */
#include "persistence/api_key_cipher.h"
#include "zorvpilot/persistence/api_key_store_state.h"

#include "zorvline_local/aes_gcm.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/secret_store.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace zorv::pilot {
namespace {

// Whether the last data-key read found no key store to give it (any database's).
std::atomic<bool> g_apiKeyDataKeyUnreadable{false};

QByteArray randomBytes(int count) {
    try {
        return aesgcm::randomBytes(count);
    } catch (const std::exception &) {
        throw ApiKeyCipherError("API 密钥加密失败: 无法生成随机数");
    }
}

QByteArray sealWithKey(const QByteArray &key, const QByteArray &plain) {
    try {
        return aesgcm::seal(key, plain);
    } catch (const std::exception &) {
        throw ApiKeyCipherError("API 密钥加密失败");
    }
}

InstanceMap<ApiKeyCipher> &ciphers() {
    static InstanceMap<ApiKeyCipher> instances;
    return instances;
}

// One JSON string token starting at `start` (a quote); the index after its closing quote,
// or -1 when the text ends first.
qsizetype stringTokenEnd(const QString &text, qsizetype start) {
    for (qsizetype i = start + 1; i < text.size(); ++i) {
        // The character after a backslash is skipped, so an escaped quote does not end the token:
        // "a\"b" started at 0 ends at 6.
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == u'"')
            return i + 1;
    }
    return -1;
}

qsizetype skipBlanks(const QString &text, qsizetype i) {
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
        ++i;
    return i;
}

// Values are compared and sealed in decoded form, since JSON may write the same text in several
// ways: "k\/1" is the key k/1.
std::optional<QString> decodeStringToken(const QString &token) {
    try {
        const Json value = parseOutsideJson(token);
        if (value.is_string())
            return value.get<QString>();
    } catch (const OutsideJsonError &) {
    }
    return std::nullopt;
}

// Both quotes lie inside the span; `end` is the index after the closing one.
struct TokenSpan {
    qsizetype start;
    qsizetype end;
};

// The value spans of the top-level "apiKey" members that hold strings.
QList<TokenSpan> apiKeySpans(const QString &text) {
    // The text has to be a valid JSON object, which the caller checks first; the scan itself only
    // tracks strings and depth. In {"apiKey":"k1"} the value span is 10 to 14. An "apiKey" inside
    // a nested object is passed over, as its depth is 2 or more.
    QList<TokenSpan> spans;
    int depth = 0;
    bool expectKey = false;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == u'"') {
            const qsizetype end = stringTokenEnd(text, i);
            if (end < 0)
                return {};
            if (depth == 1 && expectKey) {
                expectKey = false;
                const auto key = decodeStringToken(text.mid(i, end - i));
                qsizetype at = skipBlanks(text, end);
                if (at < text.size() && text[at] == u':')
                    at = skipBlanks(text, at + 1);
                if (key == QStringLiteral("apiKey") && at < text.size() && text[at] == u'"') {
                    const qsizetype valueEnd = stringTokenEnd(text, at);
                    if (valueEnd < 0)
                        return {};
                    spans.append({at, valueEnd});
                    i = valueEnd;
                    continue;
                }
                // The scan goes on at the value. With expectKey now false, a string there is
                // skipped as a value, and an object or array raises the depth.
                i = at;
                continue;
            }
            i = end;
            continue;
        }
        if (c == u'{' || c == u'[') {
            ++depth;
            expectKey = c == u'{' && depth == 1;
        } else if (c == u'}' || c == u']') {
            --depth;
        } else if (c == u',' && depth == 1) {
            // Commas of nested objects and arrays come at a greater depth, so this one separates
            // two members of the outer object.
            expectKey = true;
        }
        ++i;
    }
    return spans;
}

bool isJsonObjectText(const QString &text) {
    if (text.isEmpty())
        return false;
    try {
        return parseOutsideJson(text).is_object();
    } catch (const OutsideJsonError &) {
        return false;
    }
}

} // namespace

QString rewriteApiKeyMembers(const QString &text,
                             const std::function<std::optional<QString>(const QString &)> &replace) {
    // Empty text, broken JSON and arrays come back as they are, without a call of `replace`.
    if (!isJsonObjectText(text))
        return text;
    const QList<TokenSpan> spans = apiKeySpans(text);
    QString out = text;
    // Replaced from the last span to the first: a new token may differ in length, and this way the
    // offsets of the spans still to come stay valid in `out`.
    for (qsizetype n = spans.size() - 1; n >= 0; --n) {
        const TokenSpan span = spans[n];
        const auto current = decodeStringToken(text.mid(span.start, span.end - span.start));
        if (!current)
            continue;
        const std::optional<QString> next = replace(*current);
        if (next == current)
            continue; // left as written
        // dump() adds the quotes and escapes what needs it. No value from `replace` writes null,
        // so the member stays but holds no key.
        const QString token = next ? QString::fromStdString(Json(*next).dump()) : QStringLiteral("null");
        out.replace(span.start, span.end - span.start, token);
    }
    return out;
}

ApiKeyCipher::ApiKeyCipher(QString deviceId) : _deviceId(std::move(deviceId)) {}

ApiKeyCipher &ApiKeyCipher::forDatabase(const QString &deviceId) {
    return ciphers().get(deviceId, [&] { return new ApiKeyCipher(deviceId); });
}

// The stored data key is found by this name alone. Under a changed name the next encryption would
// make a new key, and values sealed earlier could not be opened with it.
QString ApiKeyCipher::dataKeyName(const QString &deviceId) {
    return QStringLiteral("zorvpilot.db.") + deviceId + QStringLiteral(".api_key_data_key");
}

bool apiKeyDataKeyUnreadable() { return g_apiKeyDataKeyUnreadable; }

bool ApiKeyCipher::isEncrypted(const QString &stored) { return stored.startsWith(QLatin1String(kPrefix)); }

// A key counts only for the store object it was read from; if another instance is in place, the
// key is loaded anew.
bool ApiKeyCipher::keyIsCurrent() const { return !_key.isEmpty() && _keySource == &SecretStore::instance(); }

QCoro::Task<> ApiKeyCipher::loadKey(bool create) {
    if (keyIsCurrent())
        co_return;
    auto guard = co_await _lock.lock();
    // Asked again under the lock, as another coroutine may have loaded or created the key while
    // this one waited.
    if (keyIsCurrent())
        co_return;
    SecretStore &store = SecretStore::instance();
    const QString name = dataKeyName(_deviceId);
    std::optional<QString> stored;
    try {
        stored = co_await store.read(name);
        // Cleared by any read that does not throw, even one that finds no key. The flag tells of
        // the store, not of the key.
        g_apiKeyDataKeyUnreadable = false;
    } catch (const std::exception &error) {
        g_apiKeyDataKeyUnreadable = true;
        if (create)
            throw ApiKeyCipherError(std::string("无法保存 API 密钥: 安全凭据存储不可用 (") + error.what() + ")");
        // A reader goes on without a key, and decrypt() then gives no value for sealed texts; only
        // a caller about to encrypt gets the exception.
        co_return;
    }
    if (stored) {
        const QByteArray key = QByteArray::fromBase64(stored->toLatin1());
        if (key.size() != aesgcm::kKeyBytes) {
            // Never replaced: keys sealed under it could not be read again.
            if (create)
                throw ApiKeyCipherError("无法保存 API 密钥: 安全凭据存储中的数据密钥无效");
            co_return;
        }
        _key = key;
        _keySource = &store;
        co_return;
    }
    if (!create)
        co_return;
    const QByteArray key = randomBytes(aesgcm::kKeyBytes);
    // The key is taken into use only after the store has accepted it. Otherwise values could be
    // sealed under a key that is gone after a restart.
    try {
        co_await store.write(name, QString::fromLatin1(key.toBase64()));
    } catch (const std::exception &error) {
        throw ApiKeyCipherError(std::string("无法保存 API 密钥: 安全凭据存储不可用 (") + error.what() + ")");
    }
    _key = key;
    _keySource = &store;
}

QCoro::Task<QString> ApiKeyCipher::encrypt(QString plain) {
    // Empty means that no key is set, so it stays empty and the secret store is not touched.
    if (plain.isEmpty())
        co_return plain;
    co_await loadKey(true);
    co_return QLatin1String(kPrefix) + QString::fromLatin1(sealWithKey(_key, plain.toUtf8()).toBase64());
}

QCoro::Task<> ApiKeyCipher::prepareForReading() { co_await loadKey(false); }

// Plain text comes back as it is. No value means that the text is sealed but the key is not loaded
// or does not open it.
std::optional<QString> ApiKeyCipher::decrypt(const QString &stored) const {
    if (!isEncrypted(stored))
        return stored;
    if (!keyIsCurrent())
        return std::nullopt;
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(qsizetype(strlen(kPrefix))).toLatin1());
    const auto plain = aesgcm::open(_key, sealed);
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

QCoro::Task<QString> ApiKeyCipher::encryptProviderConfig(QString text) {
    // Without a plain key to seal, the text is returned before the secret store is asked, so it
    // needs no working store.
    if (!providerConfigHasPlainKey(text))
        co_return text;
    co_await loadKey(true);
    const QByteArray key = _key;
    co_return rewriteApiKeyMembers(text, [&](const QString &value) -> std::optional<QString> {
        // Returning the same value leaves the member exactly as written.
        if (value.isEmpty() || isEncrypted(value)) // a sealed key is never sealed twice
            return value;
        return QLatin1String(kPrefix) + QString::fromLatin1(sealWithKey(key, value.toUtf8()).toBase64());
    });
}

bool ApiKeyCipher::providerConfigHasPlainKey(const QString &text) {
    if (!text.contains(QLatin1String("apiKey")))
        return false;
    bool found = false;
    // Used here only to visit the members: each value is handed back unchanged and the resulting
    // text is dropped.
    rewriteApiKeyMembers(text, [&](const QString &value) -> std::optional<QString> {
        found = found || (!value.isEmpty() && !isEncrypted(value));
        return value;
    });
    return found;
}

bool ApiKeyCipher::providerConfigHasEncryptedKey(const QString &text) {
    // A quick look first: most configurations hold no sealed key.
    if (!text.contains(QLatin1String(kPrefix)))
        return false;
    bool found = false;
    rewriteApiKeyMembers(text, [&](const QString &value) -> std::optional<QString> {
        found = found || isEncrypted(value);
        return value;
    });
    return found;
}

// A sealed key that can't be opened becomes null in the result, so its sealed form is not taken
// for a key. `failed` is only ever set to true, so the caller has to start it at false; it may be
// null.
QString ApiKeyCipher::decryptProviderConfig(const QString &text, bool *failed) const {
    if (!text.contains(QLatin1String(kPrefix)))
        return text;
    return rewriteApiKeyMembers(text, [&](const QString &value) -> std::optional<QString> {
        const auto plain = decrypt(value);
        if (!plain && failed)
            *failed = true;
        return plain;
    });
}

} // namespace zorv::pilot
