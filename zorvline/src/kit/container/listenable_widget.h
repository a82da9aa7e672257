#pragma once
// A view that rebuilds its content with a builder whenever a change notifier
// notifies. It listens to exactly one notifier at a time, from creation to
// destruction; given another notifier it leaves the old one.
#include "zorv_ui/change_notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class ListenableWidget : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(QWidget *context)>;
    ListenableWidget(Builder builder, ui::ChangeNotifier *notifier, QWidget *parent = nullptr);
    ~ListenableWidget() override;

    // Leaves the notifier it listens to and listens to this one.
    void setNotifier(ui::ChangeNotifier *notifier);
    ui::ChangeNotifier *notifier() const { return _notifier; }
    // The view the builder made last.
    QWidget *content() const { return _content; }
    int builds() const { return _builds; }
    // Calls the builder again now.
    void rebuild();

private:
    void listen();
    void leave();
    void scheduleRebuild();

    Builder _builder;
    ui::ChangeNotifier *_notifier = nullptr;
    std::weak_ptr<const void> _notifierAlive;
    std::optional<ui::ChangeNotifier::ListenerId> _listener;
    QPointer<QWidget> _content;
    int _builds = 0;
    bool _scheduled = false;
};

} // namespace zorv
