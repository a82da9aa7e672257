#pragma once
// Debug pages of the screenshot mode for global search, collections and tags,
// over a fixture space of their own (CJK and emoji texts, long names):
// "/debug/global-search" the search dialog with 500 task results,
// "/debug/zorv-link" the collection chooser, "/debug/zorv-link/detail" a
// collection page with every card kind, "/debug/zorv-link/quick-note" and
// "/debug/zorv-link/quick-task" that page with its quick dialog open,
// "/debug/tags/manage" the tag page in
// its page frame. "/dark" or "/light" after each sets the brightness without
// storing it.
#include <QString>

namespace zorv {

class GlobalViewsDebugPage {
public:
    static inline const QString searchRoute = QStringLiteral("/debug/global-search");
    static inline const QString linkSetRoute = QStringLiteral("/debug/zorv-link");
    static inline const QString linkDetailRoute = QStringLiteral("/debug/zorv-link/detail");
    static inline const QString quickNoteRoute = QStringLiteral("/debug/zorv-link/quick-note");
    static inline const QString quickTaskRoute = QStringLiteral("/debug/zorv-link/quick-task");
    static inline const QString tagsRoute = QStringLiteral("/debug/tags/manage");
    // Adds the routes (screenshot mode only).
    static void registerRoutes();
};

} // namespace zorv
