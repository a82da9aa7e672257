#pragma once
// The application's route table as a pure resolver: from a location and the
// extra object handed along to the route that shows it, after the redirects,
// with the path parameters, the arguments the route hands its controller, the
// identity key of the built view and the params merged into the current
// history item.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace zorv {

struct RouteState {
    QString location;   // the location shown (after redirects), query included
    QString path;       // its path part
    QString pattern;    // the route's path pattern
    QMap<QString, QString> pathParameters;
    QMap<QString, QString> queryParameters;
    QVariant extra;
    QVariantMap arguments; // what the route hands its controller, by name
};

struct RouteResolution {
    QString location;                 // where the navigation ends
    std::optional<RouteState> state;  // none: no route matches (the not-found page)
    std::optional<QString> identityKey;
    bool identityKeyIsPageKey = false; // the key marks the page itself rather than its view
    QVariantMap currentParams;         // merged into the current history item before the view is made
    QStringList redirectedFrom;        // the locations that were redirected, in order
    QStringList consoleLines;          // lines the redirect writes to the console
    QString error;                     // set when the redirects loop
};

class RouteTable {
public:
    static constexpr int kRedirectLimit = 5;
    // The patterns, in table order.
    static const QStringList &patterns();
    // The locations that need no current space.
    static const QStringList &publicPaths();
    // The first location: "/" (or an empty path) becomes "/note".
    static QString initialLocation(const QString &platformDefaultRoute);
    // Adds a route without arguments after the table's own (the debug pages of the
    // screenshot mode); a pattern already added is not added twice.
    static void addExtraRoute(const QString &pattern);
    static const QStringList &extraPatterns();
    // currentSpaceId answers the empty text when there is no current space.
    static RouteResolution resolve(const QString &location, const QVariant &extra,
                                   const std::function<QString()> &currentSpaceId);
};

} // namespace zorv
