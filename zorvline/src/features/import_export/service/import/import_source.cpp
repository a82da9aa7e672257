/*
 * Describes where an import can read from: a local user's database, another space or a server
 * account. Each source derives its id from what identifies it, with a prefix of its own, so local
 * user 7 is "local_7" and a space with the id 7 is "space_7". The JSON and text forms are built
 * from the same fields.
 */
#include "features/import_export/service/import/import_source.h"

#include "zorvline_shared/json.h"

#include <QHashFunctions>

#include <functional>

namespace zorv {

namespace {

Json importSourceOptional(const std::optional<QString> &v) { return v ? Json(*v) : Json(); }

// Gives, for example, "LocalImportSource(id: local_7, name: 用户 7, stats: ...)".
QString importSourceText(const char *kind, const QString &id, const QString &name, const DataStats &stats) {
    return QString::fromLatin1(kind) + QStringLiteral("(id: ") + id + QStringLiteral(", name: ") + name +
           QStringLiteral(", stats: ") + stats.toString() + u')';
}

} // namespace

QString LocalImportSource::sourceId() const { return QStringLiteral("local_") + QString::number(localUserId); }

// The e-mail comes first, then the user name, then the number. Being present is what counts, so an
// empty e-mail still wins over a user name.
QString LocalImportSource::sourceName() const {
    if (email)
        return *email;
    if (userName)
        return *userName;
    return QStringLiteral("用户 ") + QString::number(localUserId);
}

Json LocalImportSource::toJson() const {
    Json out = Json::object();
    out["localUserId"] = localUserId;
    out["dbPath"] = dbPath;
    out["email"] = importSourceOptional(email);
    out["userName"] = importSourceOptional(userName);
    out["dataStats"] = stats.toJson();
    return out;
}

QString LocalImportSource::toString() const {
    return importSourceText("LocalImportSource", sourceId(), sourceName(), stats);
}

// The path and the names are not compared: the same user with other counts is unequal, with
// another path equal.
bool LocalImportSource::operator==(const LocalImportSource &other) const {
    return sourceId() == other.sourceId() && stats == other.stats;
}

// Built from the same two parts as operator==, so equal sources hash alike; keep the two in step.
std::size_t LocalImportSource::hashCode() const { return qHash(sourceId()) ^ (stats.hashCode() << 1); }

QString SpaceImportSource::sourceId() const { return QStringLiteral("space_") + spaceId; }

Json SpaceImportSource::toJson() const {
    Json out = Json::object();
    out["spaceId"] = spaceId;
    out["spaceName"] = spaceName;
    out["storagePath"] = storagePath;
    out["dataStats"] = stats.toJson();
    out["createTime"] = createTime ? Json(createTime->toLocal().toIso8601String()) : Json();
    return out;
}

QString SpaceImportSource::toString() const {
    return importSourceText("SpaceImportSource", sourceId(), spaceName, stats);
}

// The counts are left out, so the hash stays the same when they change.
std::size_t SpaceImportSource::hashCode() const { return qHash(spaceId); }

QString ServerImportSource::sourceId() const { return QStringLiteral("server_") + account.uuid.value_or(QString()); }

QString ServerImportSource::sourceName() const { return account.username + u'@' + account.server; }

Json ServerImportSource::toJson() const {
    Json out = Json::object();
    // The account's JSON form has no password, so none gets into this one.
    out["account"] = account.toJson();
    out["dataStats"] = stats.toJson();
    return out;
}

QString ServerImportSource::toString() const {
    return importSourceText("ServerImportSource", sourceId(), sourceName(), stats);
}

// Accounts without a uuid share the hash 0.
std::size_t ServerImportSource::hashCode() const { return account.uuid ? qHash(*account.uuid) : 0; }

} // namespace zorv
