/*
 * Paints one table cell: its border, then a text looked up from the controller's rows at paint
 * time, unless a child widget fills the cell. Because nothing is cached, a change in the edit
 * controller or a rebind to another row only has to request a repaint. The controller is held
 * weakly, and a cell without one shows its given text or stays empty.
 */
#include "kit/table/cell_label_widget.h"
#include "moc_cell_label_widget.cpp"

#include "kit/table/page_table_controller.h"
#include "kit/table/scheme_colors.h"

#include <QPainter>

namespace zorv {

namespace {
QString cellLabelValueText(const Json &v) {
    if (v.is_null())
        return {};
    // Taken out directly because dump() would put quotes around a string; dump() serves numbers,
    // arrays and objects.
    if (v.is_string())
        return v.get<QString>();
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromStdString(v.dump());
}
} // namespace

CellLabelWidget::CellLabelWidget(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _controller(_settings.controller) {
    setObjectName(QStringLiteral("CellLabelWidget"));
    if (_settings.child) {
        _settings.child->setParent(this);
        setCursor(Qt::ArrowCursor);
    }
    if (_controller) {
        ZorvTableEditController *edit = _controller->editController();
        // A weak token for the edit controller's life, which the destructor needs to know whether
        // there is still something to unsubscribe from.
        _editAlive = edit->lifetime();
        _listener = edit->addListener([this] {
            ++_rebuilds;
            update();
        });
    }
}

CellLabelWidget::~CellLabelWidget() {
    if (_controller && !_editAlive.expired())
        _controller->editController()->removeListener(_listener);
}

ZorvTableCellBuilder CellLabelWidget::builderFor(ZorvPageTableController *controller, const QString &columnKey) {
    QPointer<ZorvPageTableController> c(controller);
    // The lambda holds a guarded pointer, so a builder that outlives the controller makes cells
    // with a null controller, which paint just their border.
    return [c, columnKey](QWidget *, const ZorvTableBorder &border, int row, int, QWidget *recycled) -> QWidget * {
        // The cast gives null for no widget as well as for one of another type, and a new cell is
        // made then. A reused cell keeps its column key and controller; only row and border
        // change.
        if (auto *cell = qobject_cast<CellLabelWidget *>(recycled)) {
            cell->rebind(row, border);
            return cell;
        }
        Settings s;
        s.columnKey = columnKey;
        s.rowIndex = row;
        s.controller = c;
        s.border = border;
        return new CellLabelWidget(s);
    };
}

void CellLabelWidget::rebind(int rowIndex, const ZorvTableBorder &border) {
    _settings.rowIndex = rowIndex;
    _settings.border = border;
    update();
}

QString CellLabelWidget::shownText() const {
    if (_settings.text)
        return *_settings.text;
    if (!_controller)
        return {};
    // value() answers a null row for an index out of range, so a cell whose row has gone shows
    // empty text.
    const ZorvPageRow row = _controller->rows().value(_settings.rowIndex);
    if (!row || !row->is_object())
        return {};
    const auto it = row->find(_settings.columnKey.toStdString());
    if (it == row->end())
        return {};
    return cellLabelValueText(*it);
}

void CellLabelWidget::resizeEvent(QResizeEvent *) {
    if (_settings.child)
        _settings.child->setGeometry(rect().adjusted(8, 0, -8, 0));
}

void CellLabelWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    _settings.border.paint(p, rect());
    if (_settings.child)
        return;
    const QString text = shownText();
    if (text.isEmpty())
        return;
    p.setPen(_settings.textColor.value_or(schemeOf(this).onSurface.toQColor()));
    // The same 8 pixel side margins as the child gets; text wider than what remains is cut with an
    // ellipsis on the right.
    const QRect area = rect().adjusted(8, 0, -8, 0);
    p.drawText(area, Qt::AlignCenter, fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
}

} // namespace zorv
