#pragma once
// The menus of the document tree's rows, in both forms: an anchored menu that a
// small icon button opens and closes, and the same entries as a menu at the
// pointer whose entries carry text values.
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace zorv {

class DesktopButton;

namespace ui {
class CustomMenuController;
}

struct DocMenuEntry {
    QString icon;
    QString label;
    QString value; // the pointer menu's value
    std::function<void()> action;
    bool danger = false;
    bool enabled = true;
    bool divider = false;

    static DocMenuEntry item(const QString &icon, const QString &label, const QString &value, std::function<void()> action,
                             bool danger = false) {
        return DocMenuEntry{icon, label, value, std::move(action), danger};
    }
    static DocMenuEntry separator() {
        DocMenuEntry e;
        e.divider = true;
        return e;
    }
};

// An icon button that opens an anchored menu below it; a click while it is open closes it.
class DocMenuButton : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString icon = QStringLiteral("ellipsis-vertical");
        QString tooltip;
        double iconSize = 20;
        QSizeF buttonSize = QSizeF(28, 28);
        double padding = 4;
        std::function<QColor()> iconColor; // none: the muted colour
        double panelWidth = 180;
        QPointF menuOffset;
        bool popupPanelStyle = false; // the popup panel style instead of the desktop menu panel style
        // Read each time the menu is built; their number is the first reading's.
        std::function<QList<DocMenuEntry>()> entries;
    };
    explicit DocMenuButton(Settings settings, QWidget *parent = nullptr);

    ui::CustomMenuController *menuController() const { return _controller; }
    DesktopButton *button() const;
    bool isOpen() const;
    void toggle();

private:
    Settings _settings;
    ui::CustomMenuController *_controller;
    QPointer<DesktopButton> _button;
};

// The entries' labels and values as a menu at the pointer (dividers `dividerHeight` high);
// the chosen entry's action runs unless the context is gone by then.
QCoro::Task<> showDocContextMenu(QWidget *context, QPointF globalPos, QList<DocMenuEntry> entries,
                                 double dividerHeight = 16);
// The values of the entries as that menu lists them ("" for dividers).
QStringList docContextMenuValues(const QList<DocMenuEntry> &entries);

} // namespace zorv
