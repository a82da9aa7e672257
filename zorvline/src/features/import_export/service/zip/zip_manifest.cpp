#include "features/import_export/service/zip/zip_manifest.h"

#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QHash>
#include <QStringList>

#include <functional>

namespace zorv {

namespace {

std::int64_t zipStatsCount(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return 0;
    if (!it->is_number_integer())
        throw ZipManifestError(QStringLiteral("%1 is no integer").arg(QString::fromLatin1(key)));
    return it->get<std::int64_t>();
}

QString zipManifestText(const Json &map, const char *key, const QString &fallback) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw ZipManifestError(QStringLiteral("%1 is no text").arg(QString::fromLatin1(key)));
    return QString::fromStdString(it->get<std::string>());
}

QString zipManifestTwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); }

} // namespace

// ---- ZipDataStats

ZipDataStats ZipDataStats::operator+(const ZipDataStats &o) const {
    return ZipDataStats(noteCount + o.noteCount, taskCount + o.taskCount, docCount + o.docCount,
                        linkCount + o.linkCount, fileCount + o.fileCount);
}

Json ZipDataStats::toJson() const {
    Json j = Json::object();
    j["noteCount"] = noteCount;
    j["taskCount"] = taskCount;
    j["docCount"] = docCount;
    j["linkCount"] = linkCount;
    j["fileCount"] = fileCount;
    return j;
}

ZipDataStats ZipDataStats::fromJson(const Json &map) {
    if (!map.is_object())
        throw ZipManifestError(QStringLiteral("dataStats is no object"));
    return ZipDataStats(zipStatsCount(map, "noteCount"), zipStatsCount(map, "taskCount"),
                        zipStatsCount(map, "docCount"), zipStatsCount(map, "linkCount"),
                        zipStatsCount(map, "fileCount"));
}

std::size_t ZipDataStats::hashCode() const {
    const std::hash<std::int64_t> h;
    return h(noteCount) ^ h(taskCount) ^ h(docCount) ^ h(linkCount) ^ h(fileCount);
}

QString ZipDataStats::toString() const {
    return QStringLiteral("ZipDataStats(noteCount: %1, taskCount: %2, docCount: %3, linkCount: %4, fileCount: %5)")
        .arg(noteCount)
        .arg(taskCount)
        .arg(docCount)
        .arg(linkCount)
        .arg(fileCount);
}

// ---- ZipManifest

QString ZipManifest::formatExportTime(std::int64_t us) {
    QString text = Moment::fromMicrosecondsSinceEpoch(us, false).toIso8601String();
    if (text.endsWith(u'Z'))
        text.chop(1);
    return text;
}

ZipManifest ZipManifest::createDefault(const QString &appVersion, const ZipDataStats &dataStats) {
    ZipManifest m;
    m.exportTime = formatExportTime(Moment::now().microsecondsSinceEpoch());
    m.appVersion = appVersion;
    m.dataStats = dataStats;
    return m;
}

Json ZipManifest::toJson() const {
    Json j = Json::object();
    j["version"] = version.toStdString();
    j["exportTime"] = exportTime.toStdString();
    j["appVersion"] = appVersion.toStdString();
    if (spaceId)
        j["spaceId"] = spaceId->toStdString();
    j["dataStats"] = dataStats.toJson();
    return j;
}

ZipManifest ZipManifest::fromJson(const Json &map) {
    if (!map.is_object())
        throw ZipManifestError(QStringLiteral("the manifest is no object"));
    ZipManifest m;
    m.version = zipManifestText(map, "version", kCurrentVersion);
    m.exportTime = zipManifestText(map, "exportTime", QString());
    m.appVersion = zipManifestText(map, "appVersion", QString());
    if (const auto it = map.find("spaceId"); it != map.end() && !it->is_null())
        m.spaceId = zipManifestText(map, "spaceId", QString());
    if (const auto it = map.find("dataStats"); it != map.end() && it->is_object())
        m.dataStats = ZipDataStats::fromJson(*it);
    return m;
}

QString ZipManifest::getExportTimeString() const {
    const std::optional<Moment> t = Moment::tryParse(exportTime);
    if (!t)
        return exportTime;
    return QString::number(t->year()) + u'-' + zipManifestTwoDigits(t->month()) + u'-' + zipManifestTwoDigits(t->day()) + u' ' +
           zipManifestTwoDigits(t->hour()) + u':' + zipManifestTwoDigits(t->minute());
}

std::size_t ZipManifest::hashCode() const {
    return qHash(version) ^ qHash(exportTime) ^ qHash(appVersion) ^ (spaceId ? qHash(*spaceId) : 0) ^
           dataStats.hashCode();
}

QString ZipManifest::toString() const {
    return QStringLiteral("ZipManifest(version: ") + version + QStringLiteral(", exportTime: ") + exportTime +
           QStringLiteral(", appVersion: ") + appVersion + QStringLiteral(", spaceId: ") +
           spaceId.value_or(QStringLiteral("null")) + QStringLiteral(", dataStats: ") + dataStats.toString() +
           u')';
}

// ---- DataStats

QString DataStats::compactSummary() const {
    QStringList parts;
    const std::pair<const char16_t *, int> pieces[] = {
        {u"📝 ", noteCount}, {u"📄 ", docCount}, {u"✅ ", taskCount}, {u"🔗 ", linkCount}, {u"📁 ", fileCount}};
    for (const auto &[symbol, count] : pieces)
        if (count > 0)
            parts.append(QString::fromUtf16(symbol) + QString::number(count));
    return parts.isEmpty() ? QStringLiteral("无数据") : parts.join(QStringLiteral("  "));
}

Json DataStats::toJson() const {
    Json j = Json::object();
    j["noteCount"] = noteCount;
    j["taskCount"] = taskCount;
    j["docCount"] = docCount;
    j["linkCount"] = linkCount;
    j["fileCount"] = fileCount;
    return j;
}

QString DataStats::toString() const {
    return QStringLiteral("DataStats(noteCount: %1, taskCount: %2, docCount: %3, linkCount: %4, fileCount: %5)")
        .arg(noteCount)
        .arg(taskCount)
        .arg(docCount)
        .arg(linkCount)
        .arg(fileCount);
}

std::size_t DataStats::hashCode() const {
    const std::hash<int> h;
    return h(noteCount) ^ (h(taskCount) << 1) ^ (h(docCount) << 2) ^ (h(linkCount) << 3) ^ (h(fileCount) << 4);
}

} // namespace zorv
