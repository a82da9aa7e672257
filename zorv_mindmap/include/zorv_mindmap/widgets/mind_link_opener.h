#pragma once
// Opens node links. Links come from stored documents: http, https and mailto open
// at once, any other scheme only after the user agrees, an invalid link never.
#include <QString>

#include <functional>

class QUrl;
class QWidget;

namespace zorv::mindmap {

class MindLinkOpener {
public:
    // failed: the system had no handler or could not start it.
    enum class Result { opened, declined, invalid, failed };

    // Hands the address to the system (QDesktopServices by default).
    static inline std::function<bool(const QUrl &)> openUrl;
    // Asks before another scheme opens (a question box by default); true to open.
    static inline std::function<bool(QWidget *parent, const QUrl &)> confirmOpen;

    static Result open(const QString &link, QWidget *parent = nullptr);
    // http, https and mailto.
    static bool isSafeScheme(const QUrl &url);
};

} // namespace zorv::mindmap
