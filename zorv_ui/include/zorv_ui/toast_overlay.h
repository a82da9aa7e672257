#pragma once
// The layer over the application's pages where toasts are shown. It covers
// its parent, stays above the parent's other children and the window's popups
// and dialogs, and takes mouse input only where a toast is; it hides itself
// while it shows none.
#include <QPointer>
#include <QWidget>

#include <chrono>

namespace zorv::ui {

class ToastOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ToastOverlay(QWidget *parent);
    ~ToastOverlay() override;

    // The host that encloses a context; the host made last when none does; none without a host.
    static ToastOverlay *of(QWidget *context);

    // Takes the toast widget, shows it at its own size centred near the bottom (the newest lowest,
    // older ones moved up) and deletes it after the duration.
    void showToast(QWidget *toast, std::chrono::milliseconds duration);
    void dismissAll();
    QList<QWidget *> toasts() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void stayAbovePopups();

    QList<QPointer<QWidget>> _toasts;
    // The widget the overlay covers; the window's popup layer it keeps above.
    QPointer<QWidget> _host;
    QPointer<QWidget> _popups;
};

} // namespace zorv::ui
