#pragma once
// The application's languages: the supported locales, the choice among them
// for the user's own locale (dates and numbers follow it), and the toolkit's
// translations in the program's own language.
#include <QLocale>
#include <QString>
#include <QStringList>

namespace zorv {

class AppLocalization {
public:
    // The 43 supported locales, in order ("kz" and "vn" as they stand).
    static const QStringList &supportedLocales();
    // The supported locale for a preferred one: the same language and country, else the first
    // with the same language, else the first with the same country, else the first of the list.
    static QString resolve(const QLocale &preferred);
    // The language of the program's texts, which the toolkit's own texts take too.
    static QString toolkitLanguage();
    // Makes the resolved locale the default and installs the toolkit's translations into the
    // program's language (Debian's qt6-translations-l10n), replacing those installed before.
    // Answers the resolved locale.
    static QString install(const QLocale &preferred);
    // The locale installed last, empty before the first install.
    static QString installed();
};

} // namespace zorv
