#pragma once
// The pinned view: a floating panel that a desktop page shows over its body
// (the terminal list) and closes again with Escape, its round close button or
// the title bar's close-pinned-view button. It lives in the page wrapper;
// PinnedView's helpers find the wrapper around a context and do nothing
// without one.
#include "zorv_ui/mvc_view.h"

#include <QColor>
#include <QImage>
#include <QPointer>

#include <functional>

namespace zorv {

class PinnedViewController : public ui::MvcContextController {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(QWidget *parent)>;
    // The focus target: the keyboard goes to it while a view is pinned.
    explicit PinnedViewController(QObject *parent = nullptr);
    bool hasBuilder() const { return bool(_builder); }
    void show(Builder builder);
    // Focus is not moved elsewhere.
    void hide();
    QWidget *buildChild(QWidget *parent) const;
    // Bumped by every show, so a replaced builder is built again.
    int generation() const { return _generation; }

Q_SIGNALS:
    void shownChanged();

private:
    Builder _builder;
    int _generation = 0;
};

// The rounded, blurred card of the pinned content with its round close button.
class PinnedContainer : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QWidget *child = nullptr;
        std::function<void()> onClose;
        double borderRadius = 12;
        double blur = 10;
        QColor backgroundColor;
        double closeButtonSize = 28;
    };
    explicit PinnedContainer(Settings settings, QWidget *parent = nullptr);
    QWidget *closeButton() const { return _close; }
    QWidget *child() const { return _settings.child; }
    // What lies behind the card, blurred (a snapshot taken when shown and resized).
    void setBackdrop(QWidget *behind);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void takeBackdrop();
    void scheduleBackdrop();
    bool _backdropPending = false;
    Settings _settings;
    QWidget *_close;
    QPointer<QWidget> _behind;
    QImage _backdrop;
};

class PinnedView : public ui::MvcView {
    Q_OBJECT
public:
    explicit PinnedView(PinnedViewController *controller, QWidget *parent = nullptr);
    PinnedViewController *pinnedController() const;
    PinnedContainer *container() const { return _container; }

    static void show(QWidget *context, PinnedViewController::Builder builder);
    static void hide(QWidget *context);
    static bool isShown(QWidget *context);
    // Hands these helpers to the navigation helper (the terminal list toggle).
    static void installNavigationHost();

protected:
    void build() override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<PinnedContainer> _container;
    int _builtGeneration = -1;
};

} // namespace zorv
