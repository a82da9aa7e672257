#pragma once
// The common font families installed on the machine, for the whiteboard's font
// menu. The host is asked on the platform channel "zorvline/system_fonts" only
// when the platform predicate allows it; on this platform it does not, so the
// list is empty and the channel is never used.
#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>

namespace zorv {

class PlatformRegistry;

class SystemFontService {
public:
    using Predicate = std::function<bool()>;
    static inline const QString kChannel = QStringLiteral("zorvline/system_fonts");
    static inline const QString kMethod = QStringLiteral("getCommonFontFamilies");

    // The shared instance, with the default predicate and the process-wide registry.
    static SystemFontService &instance();
    // The default predicate: whether this platform's host may be asked (it may not).
    static bool defaultPlatformPredicate();
    explicit SystemFontService(Predicate predicate = defaultPlatformPredicate, PlatformRegistry *registry = nullptr);

    // The common families the host reports, sorted; empty when it may not be asked or fails.
    QCoro::Task<QStringList> loadCommonFontFamilies();
    // The common names among `names`, as the list writes them, each once, sorted case-insensitively.
    static QStringList filterCommonFontFamilies(const QStringList &names);
    static const QStringList &commonFontFamilies();

private:
    Predicate _predicate;
    PlatformRegistry *_registry;
};

} // namespace zorv
