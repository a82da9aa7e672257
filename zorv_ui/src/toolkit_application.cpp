/*
 * Wraps Qt's event delivery in a try block, so an exception from a handler becomes an error report
 * and does not unwind through the event loop. notify splits by event type: deferred work goes to
 * reportUncaughtError as a bare exception, other events go to reportToolkitError with the event
 * and its receiver described.
 */
#include "zorv_ui/toolkit_application.h"

#include "zorvline_shared/error_report.h"

#include <QMetaEnum>
#include <QPointer>
#include <QWidget>

namespace zorv::ui {

ToolkitApplication::ToolkitApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool ToolkitApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const auto error = std::current_exception();
        const QEvent::Type type = event->type();
        // MetaCall carries queued slots and invokeMethod calls. These three types are reported
        // without the receiver details gathered below.
        if (type == QEvent::Timer || type == QEvent::MetaCall || type == QEvent::DeferredDelete) {
            reportUncaughtError(error);
            return false;
        }
        ToolkitErrorReport report;
        report.exception = error;
        const bool isWidget = receiver && receiver->isWidgetType();
        report.library = isWidget ? QStringLiteral("widgets library") : QStringLiteral("core library");
        // valueToKey gives null for a value with no enumerator, such as an application's own event
        // type, hence the "custom" fallback. A throwing press handler reads "a MouseButtonPress
        // event".
        const char *eventName = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
        report.context = QStringLiteral("while dispatching a %1 event to %2")
                             .arg(QString::fromLatin1(eventName ? eventName : "custom"),
                                  receiver ? typeName(typeid(*receiver)) : QStringLiteral("nothing"));
        // The collector can outlive the receiver, so it holds a QPointer and returns an empty list
        // once the object is gone.
        QPointer<QObject> target(receiver);
        report.informationCollector = [target]() {
            std::vector<std::optional<DiagnosticNode>> nodes;
            if (!target)
                return nodes;
            nodes.push_back(DiagnosticNode{QString(), QStringLiteral("The receiver was: ") +
                                                          typeName(typeid(*target.data())) +
                                                          (target->objectName().isEmpty()
                                                               ? QString()
                                                               : QStringLiteral(" \"") + target->objectName() + u'"')});
            if (auto *w = qobject_cast<QWidget *>(target.data())) {
                const QRect g = w->geometry();
                nodes.push_back(DiagnosticNode{
                    QString(), QStringLiteral("Geometry: %1x%2 at (%3, %4)").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y())});
            }
            return nodes;
        };
        reportToolkitError(report);
        return false;
    }
}

} // namespace zorv::ui
