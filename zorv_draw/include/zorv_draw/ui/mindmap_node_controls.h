#pragma once
// The inspector's controls of a mind-map node: its to-do, its link, its three colours over
// the theme's, and, for a root, the map's theme. They act through the canvas controller's
// mind-map actions; without attached actions they are shown disabled.
#include "zorv_draw/elements/element_values.h"
#include "zorv_draw/mindmap/mindmap_node_data.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace zorv::draw {

class CanvasController;

// The colour picker with the inspector's presets; none when dismissed.
QCoro::Task<std::optional<Argb>> pickMindmapColor(QWidget *context, Argb color);

// "TODO" with a switch; while on, "已完成" with a check box.
class MindmapTodoControl : public QWidget {
    Q_OBJECT
public:
    MindmapTodoControl(const MindmapNodeData &node, bool enabled, std::function<void(bool)> onTodo,
                       std::function<void(bool)> onDone, QWidget *parent = nullptr);
    QCheckBox *todoSwitch() const { return _todo; }
    // Null while the to-do is off.
    QCheckBox *doneBox() const { return _done; }

private:
    QCheckBox *_todo = nullptr;
    QCheckBox *_done = nullptr;
};

// "链接" with "插入" or "编辑"; with a link, the link, "打开" and "清除".
class MindmapLinkControl : public QWidget {
    Q_OBJECT
public:
    MindmapLinkControl(const MindmapNodeData &node, bool enabled, std::function<void(std::optional<QString>)> onLink,
                       QWidget *parent = nullptr);
    bool hasLink() const;
    // The address a stored link opens: trimmed; "https://" put before one without a scheme;
    // none for an empty or unreadable text.
    static std::optional<QUrl> addressFor(const std::optional<QString> &link);
    QCoro::Task<> openLink();
    void editLink();
    QPushButton *editButton() const { return _edit; }
    QPushButton *openButton() const { return _open; }
    QPushButton *clearButton() const { return _clear; }
    QLabel *message() const { return _message; }

private:
    MindmapNodeData _node;
    bool _enabled;
    std::function<void(std::optional<QString>)> _onLink;
    QPushButton *_edit = nullptr;
    QPushButton *_open = nullptr;
    QPushButton *_clear = nullptr;
    QLabel *_message = nullptr;
};

// A label with "跟随主题" while the node has its own colour, over a card of the colour.
class MindmapStyleColorControl : public QWidget {
    Q_OBJECT
public:
    MindmapStyleColorControl(const QString &label, Argb color, bool overridden, bool enabled, std::function<void()> onPick,
                             std::function<void()> onReset, QWidget *parent = nullptr);
    Argb color() const { return _color; }
    // Null unless overridden.
    QPushButton *resetButton() const { return _reset; }
    QWidget *card() const { return _card; }

private:
    Argb _color;
    QPushButton *_reset = nullptr;
    QWidget *_card = nullptr;
};

// "样式": the presets by name; a theme outside them shows no current entry.
class MindmapThemeDropdown : public QWidget {
    Q_OBJECT
public:
    MindmapThemeDropdown(CanvasController &controller, const QString &nodeId, const MindmapNodeData &node,
                         QWidget *parent = nullptr);
    QComboBox *combo() const { return _combo; }

private:
    QComboBox *_combo = nullptr;
};

// "节点样式": the to-do, the link and the three colours of one node.
class MindmapNodeStyleEditor : public QWidget {
    Q_OBJECT
public:
    MindmapNodeStyleEditor(CanvasController &controller, const QString &nodeId, const MindmapNodeData &node,
                           QWidget *parent = nullptr);
    MindmapTodoControl *todo() const { return _todo; }
    MindmapLinkControl *link() const { return _link; }
    QList<MindmapStyleColorControl *> colors() const { return _colors; }

private:
    MindmapTodoControl *_todo = nullptr;
    MindmapLinkControl *_link = nullptr;
    QList<MindmapStyleColorControl *> _colors;
};

// The section's content for a node element: the theme choice for a root, then the style
// editor; none for another element.
QWidget *buildMindmapSection(CanvasController &controller, const ElementPtr &element, QWidget *parent);

} // namespace zorv::draw
