#pragma once
// The painted view of one node's box: text, formula or image with the to-do box,
// the link icon and the menu anchor. While the node is being edited (and shows
// neither image nor formula) the canvas lays its one line editor over the box and
// hands the editor's events to this view.
#include "zorv_mindmap/data/mind_node.h"
#include "zorv_mindmap/widgets/input_notification.h"

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QWidget;

namespace zorv::mindmap {

class MindImageStore;
class MindMapController;
class NodeEditController;

class MindNodeContentWidget {
public:
    MindNodeContentWidget(std::shared_ptr<NodeEditController> editController, std::optional<QString> docRootDir,
                          MindImageStore *images);
    ~MindNodeContentWidget();

    NodeEditController &editController() const { return *_edit; }
    MindNodePtr node() const;
    MindMapController *controller() const;
    const std::optional<QString> &docRootDir() const { return _docRootDir; }

    struct Appearance {
        double fontSize = 0;
        QMarginsF padding;
        double margin = 0;
        QColor background = Qt::transparent;
        QColor fontColor;
        QColor iconColor;
        std::optional<QColor> cursorColor;
        double iconSize = 0;
        QFont font;
    };
    // The level's look when the controller has a document; zero sizes without one.
    Appearance appearance() const;

    enum class Part { none, checkBox, menuAnchor, content };
    struct Layout {
        QRectF box;
        QRectF row;
        QRectF checkBox;
        QRectF zorvLink;
        QRectF content;
        QRectF menuAnchor;
    };
    // The parts inside a view rectangle at scale 1.
    Layout layout(const QRectF &rect) const;
    void paint(QPainter &painter, const QRectF &rect) const;
    Part hitTest(const QRectF &rect, QPointF point) const;

    // The editor replaces the content: editing a node that is neither image nor formula.
    bool showsEditor() const;
    // The editor's box and font at scale 1.
    QRectF editorRect(const QRectF &rect) const;
    QFont textFont() const;
    bool showsMenuAnchor() const;
    // "link", "edit-note" or "circle-ellipsis" in Lucide's names.
    QString menuAnchorIcon() const;

    // The editor's text, filled from the node's content when the view is made.
    QString text;
    // Where InputNotifications go (the canvas).
    std::function<void(const InputNotification &)> dispatch;

    // Every change of the editor's text.
    void onEditorChanged(const InputNotification &value);
    // Return, or a tap outside the editor.
    void onEditorSubmitted(const QString &submitted);

    // The anchor's press: with only a link or only notes, the link opens first (or the
    // one note); then the menu opens through the callback.
    void pressMenuAnchor(QWidget *parent, const std::function<void()> &openMenu);
    void openLink(QWidget *parent);
    void openChildNote();
    void removeLink();
    void removeNote(const QString &id);
    void toggleChecked();

private:
    std::shared_ptr<NodeEditController> _edit;
    std::optional<QString> _docRootDir;
    MindImageStore *_images;
};

} // namespace zorv::mindmap
