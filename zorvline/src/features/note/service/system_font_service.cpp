/*
 * Narrows the font names a host reports to a fixed list of common families. Loading asks the
 * predicate, then the registry, reads the JSON answer and passes the names through the filter; a
 * refusal, an exception or an answer that is not an array all end in an empty list. The shared
 * instance uses the default predicate, which answers false, so it never gets as far as the
 * registry.
 */
#include "features/note/service/system_font_service.h"

#include "zorvline_shared/json.h"
#include "zorvline_shared/platform_registry.h"

#include <algorithm>
#include <map>

namespace zorv {

const QStringList &SystemFontService::commonFontFamilies() {
    // The spelling here is the one callers get back, whatever case the host uses.
    static const QStringList names{
        QStringLiteral("Arial"),          QStringLiteral("Calibri"),
        QStringLiteral("Cambria"),        QStringLiteral("Consolas"),
        QStringLiteral("Courier New"),    QStringLiteral("DengXian"),
        QStringLiteral("DFKai-SB"),       QStringLiteral("FangSong"),
        QStringLiteral("Georgia"),        QStringLiteral("KaiTi"),
        QStringLiteral("Microsoft JhengHei"), QStringLiteral("Microsoft JhengHei UI"),
        QStringLiteral("Microsoft YaHei"), QStringLiteral("Microsoft YaHei UI"),
        QStringLiteral("MingLiU"),        QStringLiteral("NSimSun"),
        QStringLiteral("PMingLiU"),       QStringLiteral("Segoe UI"),
        QStringLiteral("SimHei"),         QStringLiteral("SimSun"),
        QStringLiteral("Tahoma"),         QStringLiteral("Times New Roman"),
        QStringLiteral("Trebuchet MS"),   QStringLiteral("Verdana"),
    };
    return names;
}

SystemFontService &SystemFontService::instance() {
    static SystemFontService service;
    return service;
}

// The host executable of this build answers no font channel.
bool SystemFontService::defaultPlatformPredicate() { return false; }

// The registry is not owned and must outlive the service if given; null means the process-wide
// one, looked up at each load.
SystemFontService::SystemFontService(Predicate predicate, PlatformRegistry *registry)
    : _predicate(std::move(predicate)), _registry(registry) {}

QCoro::Task<QStringList> SystemFontService::loadCommonFontFamilies() {
    // An empty predicate counts as a refusal, since calling an empty std::function throws.
    if (!_predicate || !_predicate())
        co_return QStringList();
    PlatformRegistry &registry = _registry ? *_registry : PlatformRegistry::instance();
    Json answer;
    try {
        answer = co_await registry.invoke(kChannel, kMethod);
    } catch (...) {
        co_return QStringList(); // no handler, or the host failed
    }
    QStringList names;
    // Entries that are not strings are skipped instead of failing the whole answer.
    if (answer.is_array()) {
        for (const Json &v : answer)
            if (v.is_string())
                names.append(v.get<QString>());
    }
    co_return filterCommonFontFamilies(names);
}

QStringList SystemFontService::filterCommonFontFamilies(const QStringList &names) {
    std::map<QString, QString> lookup;
    for (const QString &name : commonFontFamilies())
        lookup.emplace(name.toLower(), name);
    QStringList found;
    for (const QString &name : names) {
        // " simsun " finds "SimSun"; "ARIAL" and "arial" both find "Arial", which is added once.
        const auto it = lookup.find(name.trimmed().toLower());
        if (it != lookup.end() && !found.contains(it->second))
            found.append(it->second);
    }
    std::stable_sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
        // Ignoring case puts "DengXian" before "DFKai-SB"; a plain comparison would reverse them,
        // as capitals sort before small letters.
        const int byLower = a.toLower().compare(b.toLower());
        return byLower != 0 ? byLower < 0 : a < b;
    });
    return found;
}

} // namespace zorv
