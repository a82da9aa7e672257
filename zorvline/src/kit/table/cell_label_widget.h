#pragma once
// The text cell of a paged table: the row's value under a column key (or a
// given text or child) centred on one line inside the cell border. It follows
// the controller's edit controller, and a recycled cell is rebound to another row.
#include "kit/table/table.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace zorv {

class ZorvPageTableController;

class CellLabelWidget : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString columnKey;
        int rowIndex = 0;
        ZorvPageTableController *controller = nullptr;
        ZorvTableBorder border;
        QWidget *child = nullptr;
        std::optional<QString> text;
        std::optional<QColor> textColor;
    };
    explicit CellLabelWidget(Settings settings, QWidget *parent = nullptr);
    ~CellLabelWidget() override;

    // A cell builder of a column that shows the row's value under the column's key.
    static ZorvTableCellBuilder builderFor(ZorvPageTableController *controller, const QString &columnKey);

    // Shows another row with another border (recycling).
    void rebind(int rowIndex, const ZorvTableBorder &border);
    // The text shown: the given text, else the row's value as text, else empty.
    QString shownText() const;
    bool showsLabel() const { return _settings.child || !shownText().isEmpty(); }
    int rowIndex() const { return _settings.rowIndex; }
    const ZorvTableBorder &border() const { return _settings.border; }
    // How many times it followed the edit controller.
    int rebuildCount() const { return _rebuilds; }


protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Settings _settings;
    QPointer<ZorvPageTableController> _controller;
    ui::ChangeNotifier::ListenerId _listener = 0;
    std::weak_ptr<const void> _editAlive;
    int _rebuilds = 0;
};

} // namespace zorv
