#pragma once
// The application object. Exceptions that escape an event handler are not
// allowed to unwind through Qt: a timer or queued call (asynchronous work)
// goes to the uncaught-error handler, anything else (painting, layout, input)
// becomes a toolkit error report.
#include <QApplication>

namespace zorv::ui {

class ToolkitApplication : public QApplication {
    Q_OBJECT
public:
    ToolkitApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace zorv::ui
