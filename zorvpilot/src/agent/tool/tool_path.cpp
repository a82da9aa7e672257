#include "zorvpilot/agent/tool/tool_path.h"

#include "zorvline_shared/json.h"

#include <QDir>
#include <QFileInfo>

namespace zorv::pilot {

QString resolveToolPath(const QString &path, bool keepLastLink) {
    if (path.isEmpty())
        return path;
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    bool existing = true;
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part == u".")
            continue;
        if (part == u"..") {
            // `current` is already free of links, so its parent is the real one.
            current = current == u"/" ? current : QFileInfo(current).path();
            existing = QFileInfo::exists(current);
            continue;
        }
        const QString candidate = current == u"/" ? u'/' + part : current + u'/' + part;
        const bool last = i == parts.size() - 1;
        if (existing && !(last && keepLastLink)) {
            const QFileInfo info(candidate);
            if (info.exists()) {
                current = info.canonicalFilePath();
                continue;
            }
            if (info.isSymLink()) {
                // A broken link: follow it one step, as the file system would.
                current = info.symLinkTarget();
                existing = false;
                continue;
            }
        }
        current = candidate;
        existing = existing && QFileInfo::exists(candidate);
    }
    return current;
}

Json resolveToolPathArguments(Json arguments, std::initializer_list<const char *> keys, bool keepLastLink) {
    if (!arguments.is_object())
        return arguments;
    for (const char *key : keys) {
        const auto it = arguments.find(key);
        if (it == arguments.end() || !it->is_string() || it->get_ref<const std::string &>().empty())
            continue;
        *it = resolveToolPath(QString::fromStdString(it->get<std::string>()), keepLastLink);
    }
    return arguments;
}

} // namespace zorv::pilot
