#pragma once
// The object toolbar on screen: the floating toolbar of a selected image or video (preview
// button and more menu), and the host that draws the controller's visible request into the
// editor's overlay layer, placed above its anchor and measured after its first frame.
#include "widgets/object/object_block_toolbar.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace zorv::richtext {

class EditorOverlayHost;
class ObjectBlockToolbarOverlayController;

// One square icon button of the toolbar.
class ObjectActionButton final : public QWidget {
public:
    ObjectActionButton(QString icon, QString toolTip, std::function<void()> onPressed, EditorTheme theme,
                       double extent, double iconSize, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool isPressable() const { return bool(_onPressed); }
    void press();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString _icon;
    std::function<void()> _onPressed;
    EditorTheme _theme;
    double _extent;
    double _iconSize;
    bool _hovered = false;
};

// The toolbar inside the floating toolbar surface. Its more menu is an editor popup menu that
// registers for dismissal and closes with the toolbar.
class FloatingObjectBlockToolbar final : public QWidget {
public:
    FloatingObjectBlockToolbar(ObjectBlockToolbarSettings settings, EditorTheme theme, QWidget *parent = nullptr);
    ~FloatingObjectBlockToolbar() override;
    QSize sizeHint() const override;
    // The toolbar's own box inside the surface's shadow margin.
    QSize bodySize() const;
    const ObjectBlockToolbarSettings &settings() const { return _settings; }
    ObjectActionButton *previewButton() const { return _preview; }
    ObjectActionButton *moreButton() const { return _more; }
    bool isMenuOpen() const { return _menuRoute != 0; }
    void openMoreMenu();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ObjectBlockToolbarSettings _settings;
    EditorTheme _theme;
    QWidget *_surface = nullptr;
    ObjectActionButton *_preview = nullptr;
    ObjectActionButton *_more = nullptr;
    quint64 _menuRoute = 0;
    QPointer<EditorOverlayHost> _menuHost;
};

// Draws the controller's visible request into the overlay layer of the view's window.
class ObjectBlockToolbarOverlayHost final : public QObject {
public:
    ObjectBlockToolbarOverlayHost(std::shared_ptr<ObjectBlockToolbarOverlayController> controller, QWidget *view);
    ~ObjectBlockToolbarOverlayHost() override;
    // The toolbar shown now, or none.
    FloatingObjectBlockToolbar *toolbar() const;
    // Its place in window coordinates (the toolbar's own box, without the shadow margin).
    std::optional<QRect> toolbarRect() const;
    // Handles what the controller told since the last frame now.
    void flush();

private:
    void scheduleSync();
    void sync();
    void place();

    std::weak_ptr<ObjectBlockToolbarOverlayController> _controller;
    QPointer<QWidget> _view;
    quint64 _listener = 0;
    quint64 _entry = 0;
    QPointer<QWidget> _entryWidget;
    QPointer<FloatingObjectBlockToolbar> _toolbar;
    std::shared_ptr<const int> _shownIdentity;
    std::optional<QSizeF> _measured;
    bool _syncScheduled = false;
};

} // namespace zorv::richtext
