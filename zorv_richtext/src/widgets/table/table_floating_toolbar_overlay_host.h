#pragma once
// Shows the table toolbar that the overlay controller asks for in the editor's overlay layer:
// placed 4 above the table's right end (36 high and 304 wide until the toolbar is measured),
// hidden while the table is out of the visible band, rebuilt only when its target or its state
// changes, and taking every press on it so that none reaches the editor beneath.
#include <QRectF>

#include <memory>
#include <optional>

class QWidget;

namespace zorv::richtext {

class TableFloatingToolbarOverlayController;
class TableFloatingToolbar;

class TableFloatingToolbarOverlayHost {
public:
    TableFloatingToolbarOverlayHost(TableFloatingToolbarOverlayController &controller, QWidget *editor);
    ~TableFloatingToolbarOverlayHost();
    TableFloatingToolbarOverlayHost(const TableFloatingToolbarOverlayHost &) = delete;
    TableFloatingToolbarOverlayHost &operator=(const TableFloatingToolbarOverlayHost &) = delete;

    // The toolbar on its surface while shown.
    QWidget *surface() const;
    TableFloatingToolbar *toolbar() const;
    // The toolbar's box in the window, none while hidden.
    std::optional<QRectF> toolbarRect() const;
    std::optional<QSizeF> measuredSize() const;
    // How often a toolbar was built.
    int builds() const;
    // Follows the controller's request now.
    void sync();

    struct Private;

private:
    std::shared_ptr<Private> d;
};

} // namespace zorv::richtext
