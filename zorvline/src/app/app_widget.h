#pragma once
// The root of the App's view tree. Until the first-build initialisation has
// finished it shows the loading screen.
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

namespace zorv {

class AppWidget : public QWidget {
    Q_OBJECT
public:
    using Initialiser = std::function<QCoro::Task<>(QWidget *context)>;
    explicit AppWidget(Initialiser onInit, QWidget *parent = nullptr);
    bool isInitialised() const { return _initialised; }

Q_SIGNALS:
    void initialised();

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    QCoro::Task<> initApp();

    Initialiser _onInit;
    bool _initialised = false;
    bool _started = false;
    int _spinnerAngle = 0;
};

} // namespace zorv
