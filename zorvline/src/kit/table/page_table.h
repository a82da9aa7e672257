#pragma once
// The view half of a paged table: the table bound to a ZorvPageTableController
// and, below it, the pagination bar with the page-size menu. A load that
// replaces the controller's rows builds the table anew (rows lose hover, the
// sortable headers take the controller's order again).
#include "kit/table/table.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>

class QComboBox;
class QScrollArea;

namespace zorv {

class Pagination;
struct ColorScheme;
class ZorvPageTableController;

class ZorvPageTable : public ui::MvcView {
    Q_OBJECT
public:
    struct Settings {
        QList<ZorvTableHeader> columns;
        bool showPagination = true;
        bool rowSelectable = false;
        ui::ScrollController *verticalController = nullptr;
        ui::ScrollController *horizontalController = nullptr;
    };
    static inline const QList<int> pageSizes = {10, 20, 50, 100, 500};

    ZorvPageTable(ZorvPageTableController *controller, Settings settings, QWidget *parent = nullptr);

    ZorvPageTableController *pageController() const;
    ZorvTable *table() const { return _table; }
    Pagination *pagination() const { return _pagination; }
    QComboBox *pageSizeMenu() const { return _sizeMenu; }
    // Chooses an entry of the page-size menu (as the user would).
    void choosePageSize(int size);

    // Colours of the table from the theme's colour scheme.
    static QColor headerColorFor(const ColorScheme &scheme);
    static QColor stripeColorFor(const ColorScheme &scheme);
    static QColor selectedColorFor(const ColorScheme &scheme);

protected:
    void build() override;

private:
    void makeWidgets();
    Settings _settings;
    ZorvTable *_table = nullptr;
    Pagination *_pagination = nullptr;
    QComboBox *_sizeMenu = nullptr;
    QScrollArea *_bar = nullptr;
    int _builtGeneration = -1;
};

} // namespace zorv
