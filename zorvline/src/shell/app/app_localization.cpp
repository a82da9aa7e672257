/*
 * Chooses the program's locale from a fixed list and installs it together with Qt's own
 * translations. install() calls resolve(), sets the default QLocale, replaces the previous
 * translator and remembers the chosen name for installed(). The translator and the name live in
 * function-local statics, so they are shared by the whole process.
 */
#include "shell/app/app_localization.h"

#include "zorvline_shared/log_util.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace zorv {
namespace {

// A QPointer turns null when its object is destroyed. The translator is a child of the application
// and may go with it, and install() then finds null instead of a dangling pointer.
QPointer<QTranslator> &installedTranslator() {
    static QPointer<QTranslator> translator;
    return translator;
}

QString &installedLocale() {
    static QString name;
    return name;
}

// Splits at the underscore: "zh_CN" gives "zh" and "CN", while "fr" gives "fr" and an empty
// country.
QString languageOf(const QString &entry) { return entry.section(u'_', 0, 0); }
QString countryOf(const QString &entry) { return entry.section(u'_', 1, 1); }

} // namespace

// The order matters to resolve(), which takes the first match: "zh_CN" stands for Chinese in
// general, and the first entry is the last resort.
const QStringList &AppLocalization::supportedLocales() {
    static const QStringList locales = {
        QStringLiteral("en_US"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("zh_SG"),
        QStringLiteral("fr"),    QStringLiteral("de"),    QStringLiteral("it"),    QStringLiteral("ja"),
        QStringLiteral("cs"),    QStringLiteral("pl"),    QStringLiteral("ko"),    QStringLiteral("hu"),
        QStringLiteral("pt"),    QStringLiteral("ru"),    QStringLiteral("sk"),    QStringLiteral("id"),
        QStringLiteral("da"),    QStringLiteral("eo"),    QStringLiteral("tr"),    QStringLiteral("kz"),
        QStringLiteral("es"),    QStringLiteral("nl"),    QStringLiteral("nb"),    QStringLiteral("et"),
        QStringLiteral("eu"),    QStringLiteral("bg"),    QStringLiteral("be"),    QStringLiteral("vn"),
        QStringLiteral("uk"),    QStringLiteral("fa"),    QStringLiteral("ca"),    QStringLiteral("el"),
        QStringLiteral("sv"),    QStringLiteral("sq"),    QStringLiteral("sr"),    QStringLiteral("th"),
        QStringLiteral("sl"),    QStringLiteral("ro"),    QStringLiteral("lt"),    QStringLiteral("lv"),
        QStringLiteral("ar"),    QStringLiteral("he"),    QStringLiteral("hr")};
    return locales;
}

// Tries the exact name, then the language, then the country, then the first entry. "de_AT" gives
// "de", "zh_HK" gives "zh_CN", "bo_CN" gives "zh_CN" through its country, and "C" ends at "en_US".
QString AppLocalization::resolve(const QLocale &preferred) {
    const QString name = preferred.name(); // "zh_CN", "de_AT", "C"
    const QString language = languageOf(name), country = countryOf(name);
    const QStringList &all = supportedLocales();
    if (!country.isEmpty() && all.contains(name))
        return name;
    for (const QString &entry : all)
        if (languageOf(entry) == language)
            return entry;
    if (!country.isEmpty())
        for (const QString &entry : all)
            if (countryOf(entry) == country)
                return entry;
    return all.first();
}

QString AppLocalization::toolkitLanguage() { return QStringLiteral("zh_CN"); }

QString AppLocalization::install(const QLocale &preferred) {
    const QString locale = resolve(preferred);
    QLocale::setDefault(QLocale(locale));
    auto *app = QCoreApplication::instance();
    // The old translator is removed before it is deleted, and both before a new one is loaded, so
    // repeated calls do not stack translators.
    if (QTranslator *old = installedTranslator()) {
        if (app)
            QCoreApplication::removeTranslator(old);
        delete old;
    }
    // The toolkit's standard dialogs and menus (file dialogs, message boxes, a field's context
    // menu) speak the program's language, whatever the system's is.
    auto *translator = new QTranslator(app);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load(QLocale(toolkitLanguage()), QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
        QCoreApplication::installTranslator(translator);
        installedTranslator() = translator;
    } else {
        LogUtil::info(QStringLiteral("no toolkit translations for ") + toolkitLanguage() + QStringLiteral(" in ") + dir);
        // Nothing else owns a translator that was not installed. The shared pointer stays null in
        // this case, and the locale is still recorded below.
        delete translator;
    }
    installedLocale() = locale;
    return locale;
}

// Empty until install() has run for the first time.
QString AppLocalization::installed() { return installedLocale(); }

} // namespace zorv
