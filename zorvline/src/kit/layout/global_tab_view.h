#pragma once
// A tab bar whose tab controller outlives its view: controllers are kept in a
// process-wide map by key and never disposed, so a page that is built again
// shows the tab it was on, then animates to its initial index.
// GlobalTickerProvider wraps the application root; the controllers tick on it.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace zorv {

class GlobalTabController : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 300;
    GlobalTabController(int length, int initialIndex, QObject *parent = nullptr);
    int length() const { return _length; }
    int index() const { return _index; }
    int previousIndex() const { return _previous; }
    bool indexIsChanging() const;
    // Between the previous and the current index while an animation runs (0..1).
    double animationValue() const { return _value; }
    void animateTo(int index);
    void setIndex(int index);

Q_SIGNALS:
    void indexChanged(int index);
    void animationTick(double value);

private:
    int _length, _index, _previous;
    double _value = 1;
    QVariantAnimation *_animation;
};

class GlobalTickerProvider : public QWidget {
    Q_OBJECT
public:
    explicit GlobalTickerProvider(QWidget *child, QWidget *parent = nullptr);
    static GlobalTickerProvider *of(QWidget *context);
    QWidget *child() const { return _child; }

private:
    QWidget *_child;
};

class GlobalTabView : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(QWidget *context, GlobalTabController *controller)>;
    struct Settings {
        QString key; // the slot of the controller; empty is a slot too
        int length = 0;
        int initialIndex = 0;
        Builder builder;
    };
    explicit GlobalTabView(Settings settings, QWidget *parent = nullptr);
    GlobalTabController *controller() const { return _controller; }
    // The controller kept for a key, or null.
    static GlobalTabController *cachedController(const QString &key);
    static void resetForTests();

private:
    Settings _settings;
    GlobalTabController *_controller;
};

} // namespace zorv
