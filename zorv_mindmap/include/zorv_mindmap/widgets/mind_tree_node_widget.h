#pragma once
// The interaction view around a node's content on the canvas: taps, double taps
// (a press within 300 ms of the last release opens the editor) and the editor's
// open and closed state. It listens to its own node only.
#include "zorv_mindmap/data/mind_node.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace zorv {
class Subscription;
}

namespace zorv::mindmap {

class MindImageStore;
class MindMapController;
class MindNodeContentWidget;

class MindTreeNodeWidget {
public:
    struct Callbacks {
        std::function<void()> onTapDown;
        std::function<void()> onTap;
        std::function<void(bool)> onEditChanged;
        std::function<void(const QString &)> onLabelChanged;
        // The node notified: the canvas draws it again.
        std::function<void()> onRebuild;
    };

    MindTreeNodeWidget(MindNodePtr node, MindMapController *controller, Callbacks callbacks, QObject *focusNode,
                       MindImageStore *images, std::function<qint64()> clock);
    ~MindTreeNodeWidget();
    MindTreeNodeWidget(const MindTreeNodeWidget &) = delete;
    MindTreeNodeWidget &operator=(const MindTreeNodeWidget &) = delete;

    MindNodePtr node() const { return _node; }
    MindMapController *controller() const { return _controller; }
    MindNodeContentWidget &content() const { return *_content; }

    // Milliseconds of the last release; 0 at first.
    qint64 lastTapTime = 0;
    bool isDoubleTap = false;
    static constexpr qint64 kDoubleTapMs = 300;

    void tapDown();
    void tapUp();
    void showEdit();
    void closeEdit();
    void nodeUpdate();
    // Takes another node (the same uuid kept in a rebuilt tree).
    void setNode(MindNodePtr node);

private:
    void listen();
    void buildContent();

    MindNodePtr _node;
    MindMapController *_controller;
    Callbacks _callbacks;
    QObject *_focusNode;
    MindImageStore *_images;
    std::function<qint64()> _clock;
    std::unique_ptr<MindNodeContentWidget> _content;
    std::unique_ptr<Subscription> _subscription;
    std::shared_ptr<bool> _alive;
    // closeEdit runs only when the editor was open: a hover does not close anything.
    bool _wasEditing = false;
};

} // namespace zorv::mindmap
