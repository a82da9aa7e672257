#include "zorvpilot/agent/tool/tool_path.h"

#include "zorvline_shared/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace zorv::pilot {

namespace {

// More links than the kernel follows in one path (40): such a path opens nothing.
constexpr int kToolPathLinkHops = 64;

// The text of a link as stored, or none when the entry is no link.
std::optional<QString> toolPathLinkText(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(name.constData(), buffer.data(), std::size_t(buffer.size()));
    if (length < 0 || length >= buffer.size())
        return std::nullopt;
    return QFile::decodeName(buffer.left(length));
}

} // namespace

QString resolveToolPath(const QString &path, bool keepLastLink) {
    if (path.isEmpty())
        return path;
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    // The parts still to walk, the next one last; a link's target takes its place.
    QStringList pending = absolute.split(u'/', Qt::SkipEmptyParts);
    std::reverse(pending.begin(), pending.end());
    const auto push = [&pending](const QString &text) {
        QStringList parts = text.split(u'/', Qt::SkipEmptyParts);
        std::reverse(parts.begin(), parts.end());
        pending += parts;
    };
    QString current = QStringLiteral("/");
    // While every part so far exists, `current` is free of links.
    bool existing = true;
    int hops = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeLast();
        if (part == u".")
            continue;
        if (part == u"..") {
            if (current != u"/")
                current.truncate(std::max<qsizetype>(1, current.lastIndexOf(u'/')));
            existing = QFileInfo::exists(current);
            continue;
        }
        // The path grows in place: a path of many levels costs its length, not its square.
        const qsizetype before = current.size();
        if (current != u"/")
            current += u'/';
        current += part;
        const bool last = pending.isEmpty();
        if (existing && !(last && keepLastLink)) {
            // Every link on the way is followed to its end, a dangling one too: the file a
            // write creates is the one the last link names.
            if (const std::optional<QString> target = toolPathLinkText(current)) {
                // A loop or an endless chain: no open() gets through, so the path is judged as given.
                if (++hops > kToolPathLinkHops)
                    return QDir::cleanPath(absolute);
                current.truncate(before);
                if (target->startsWith(u'/'))
                    current = QStringLiteral("/");
                push(*target);
                continue;
            }
        }
        existing = existing && QFileInfo::exists(current);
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
