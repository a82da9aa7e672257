#pragma once
// Debug pages of the screenshot mode: "/debug/page-table" (a paged table over
// 10,000 generated rows, with a hovered row, a selected row and the pagination
// bar) and "/debug/file-picker" (the folder picker over a fixture tree, in list
// mode; "/debug/file-picker/grid" in grid mode).
#include <QWidget>

namespace zorv {

class TablePickerDebugPages {
public:
    static inline const QString pageTableRoute = QStringLiteral("/debug/page-table");
    static inline const QString filePickerRoute = QStringLiteral("/debug/file-picker");
    static inline const QString filePickerModeRoute = QStringLiteral("/debug/file-picker/:mode");
    // Adds the routes and their pages (screenshot mode only).
    static void registerRoutes();
    static QWidget *makePageTablePage();
    static QWidget *makeFilePickerPage(bool grid);
    // Makes the fixture tree under a folder; answers the folder the picker opens.
    static QString makeFixtureTree(const QString &root);
};

} // namespace zorv
