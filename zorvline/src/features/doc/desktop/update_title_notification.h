#pragma once
// The notification an editor or a page row raises after the user changed a
// title. It bubbles up from the widget that raises it through the enclosing
// listeners, innermost first, until one of them stops it, so that every view
// showing that title can take it up.
#include "zorvline_client/records/doc_records.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

struct UpdateTitleNotification {
    // The changed page record; none when the notification carries a note.
    std::optional<ZorvDocNode> docNode;
};

// A listener in the widget tree: its handler answers true to stop the notification.
class UpdateTitleNotificationListener : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<bool(const UpdateTitleNotification &)>;
    explicit UpdateTitleNotificationListener(Handler handler, QWidget *parent = nullptr);
    bool handle(const UpdateTitleNotification &notification) const { return _handler && _handler(notification); }
    void setHandler(Handler handler) { _handler = std::move(handler); }

private:
    Handler _handler;
};

// Hands the notification to the listeners above `from` (from itself included);
// true when one of them stopped it.
bool dispatchUpdateTitleNotification(QWidget *from, const UpdateTitleNotification &notification);

} // namespace zorv
