/*
 * Shows a real MindMap widget over the controller of MindFixture and drives it with synthetic
 * input. Tests take a node's rectangle from the canvas by its content, pass points in viewport
 * coordinates to the pointer helpers, and read the result from the selection or the controller.
 * Events are delivered synchronously, so their direct effects can be checked right after the call;
 * for the node editor, waitEditor polls until it is ready.
 */
#pragma once
// A shown canvas over a controller, and the pointer and key events the view tests send.
#include "mindmap_fixtures.h"
#include "testsupport/test_support.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorv_mindmap/widgets/mind_canvas_theme.h"
#include "zorv_mindmap/widgets/mind_map.h"
#include "zorv_mindmap/widgets/mind_tree_node_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QImage>

#include <chrono>

namespace zorv::mindmap::test {

// Root "Plan" with branches A (A1, A2), B (B1, B2, B3) and C (C1).
inline MindNodePtr mmSampleTree() {
    return mmNode(QStringLiteral("Plan"),
                  {mmNode(QStringLiteral("A"), {mmNode(QStringLiteral("A1")), mmNode(QStringLiteral("A2"))}),
                   mmNode(QStringLiteral("B"), {mmNode(QStringLiteral("B1")), mmNode(QStringLiteral("B2")),
                                               mmNode(QStringLiteral("B3"))}),
                   mmNode(QStringLiteral("C"), {mmNode(QStringLiteral("C1"))})});
}

// Assets over a folder: ids it is told about name files.
class MindViewTestAssets : public editor::ZorvAssetsFileManager {
public:
    explicit MindViewTestAssets(QString root) : _root(std::move(root)) {}
    QCoro::Task<QString> getRootDir() override { co_return QString(_root); }
    // The form of the id is not checked: an id without an entry in files answers nullopt. Uploads
    // are discarded, so a test has to fill files itself.
    QCoro::Task<std::optional<editor::ZorvAssetsFile>> getFileInfo(QString uuid) override {
        const auto it = files.find(uuid);
        if (it == files.end())
            co_return std::nullopt;
        editor::ZorvAssetsFile file;
        file.uuid = uuid;
        file.path = it->second;
        co_return file;
    }
    QCoro::Task<std::optional<QByteArray>> readFile(QString) override { co_return std::nullopt; }
    QCoro::Task<> uploadFile(QString, QString) override { co_return; }
    QCoro::Task<std::optional<editor::ZorvAssetsFile>> createFile(QString, QByteArray) override { co_return std::nullopt; }
    std::map<QString, QString> files;

private:
    QString _root;
};

// A PNG of one colour.
inline bool mmWriteImage(const QString &path, QSize size, QColor colour) {
    // RGB32 has no alpha channel, so the picture is opaque whatever the colour's alpha. The result
    // tells whether the file was written.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

struct MindCanvasFixture : MindFixture {
    explicit MindCanvasFixture(const MindNodePtr &tree, QSize size = QSize(1000, 600)) : MindFixture(tree) {
        canvas = std::make_unique<MindMap>(controller.get());
        // Without scroll bars the viewport's size doesn't depend on whether the map overflows it.
        canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        MindCanvasTheme theme = MindCanvasTheme::fromPalette();
        // These three colours are fixed so that pixel checks on them don't vary with the
        // platform's palette; the rest of the theme still follows it.
        theme.surface = Qt::white;
        theme.surfaceContainerHighest = QColor::fromRgb(0xE6E0E9);
        theme.primary = QColor::fromRgb(0x6750A4);
        canvas->setTheme(theme);
        // Canvas and controller read the same `now`, so setting it moves the time for both.
        canvas->clock = [this] { return now; };
        canvas->resize(size);
        canvas->show();
        canvas->activateWindow();
        QApplication::setActiveWindow(canvas.get());
        canvas->setFocus();
        // Lets the show, resize and activation events be handled before the canvas is built and
        // its rectangles are read.
        zorv::test::pump(std::chrono::milliseconds(20));
        canvas->ensureBuilt();
    }
    // The canvas works on a raw pointer to the controller, which the base class owns, so it has to
    // go first.
    ~MindCanvasFixture() { canvas.reset(); }

    QWidget *viewport() const { return canvas->viewport(); }
    QRectF rect(const QString &content) const {
        // A node without a rectangle gives an empty one, whose centre is (0, 0): a click on it
        // would land in the viewport's corner instead of failing.
        return canvas->nodeRect(find(content)).value_or(QRectF());
    }
    QPointF centre(const QString &content) const { return rect(content).center(); }

    void mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QMouseEvent event(type, pos, viewport()->mapToGlobal(pos), button, buttons, modifiers);
        QApplication::sendEvent(viewport(), &event);
    }
    void press(QPointF pos, Qt::MouseButton button = Qt::LeftButton) const {
        mouse(QEvent::MouseButtonPress, pos, button, button);
    }
    void move(QPointF pos, Qt::MouseButtons buttons = Qt::LeftButton) const {
        mouse(QEvent::MouseMove, pos, Qt::NoButton, buttons);
    }
    void release(QPointF pos, Qt::MouseButton button = Qt::LeftButton) const {
        // Qt reports the buttons still held after the event, so a release passes none, while a
        // press includes the button just pressed.
        mouse(QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
    }
    // A press and release at the point.
    void click(QPointF pos) const {
        press(pos);
        release(pos);
    }
    // A drag in steps, pressed at `from` and released at `to`.
    void drag(QPointF from, QPointF to, int steps = 6) const {
        press(from);
        // The last step lands exactly on `to`, so the release happens where the pointer already
        // is. From 0 to 60 in 6 steps it moves to 10, 20 and so on up to 60.
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * (double(i) / steps));
        release(to);
    }

    // A key event to the canvas (or the given receiver); answers whether it was accepted.
    bool key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = QString(),
             bool autoRepeat = false, QObject *receiver = nullptr, QEvent::Type type = QEvent::KeyPress) const {
        QKeyEvent event(type, code, modifiers, text, autoRepeat);
        // Sent directly to the receiver, not to the widget with the focus: to type into the node
        // editor, pass it as the receiver.
        QApplication::sendEvent(receiver ? receiver : canvas.get(), &event);
        return event.isAccepted();
    }

    QString selected() const {
        const MindNodePtr node = controller->selectState().selectNode();
        return node ? node->info->content.value_or(QString()) : QStringLiteral("<none>");
    }
    // Waits until the node editor is shown and has the focus.
    bool waitEditor() const {
        return zorv::test::waitUntil([&] {
            canvas->ensureBuilt();
            return canvas->nodeEditor()->isVisible() && canvas->nodeEditor()->hasFocus();
        });
    }

    std::unique_ptr<MindMap> canvas;
};

} // namespace zorv::mindmap::test
