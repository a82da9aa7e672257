#include "zorv_ui/toast_overlay.h"

#include "zorv_ui/popup_overlay.h"

#include <algorithm>

#include <QEvent>
#include <QLabel>
#include <QRegion>
#include <QTimer>

namespace zorv::ui {
namespace {
constexpr int kBottomMargin = 48;
constexpr int kSpacing = 8;
constexpr int kSideMargin = 16;

QList<QPointer<ToastOverlay>> &hosts() {
    static QList<QPointer<ToastOverlay>> list;
    return list;
}
} // namespace

ToastOverlay::ToastOverlay(QWidget *parent) : QWidget(parent), _host(parent) {
    setObjectName(QStringLiteral("ToastOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    parent->installEventFilter(this);
    hosts().append(this);
    hide();
}

ToastOverlay::~ToastOverlay() { hosts().removeAll(QPointer<ToastOverlay>(this)); }

ToastOverlay *ToastOverlay::of(QWidget *context) {
    for (QWidget *w = context; w; w = w->parentWidget())
        if (auto *host = w->findChild<ToastOverlay *>(QString(), Qt::FindDirectChildrenOnly))
            return host;
    auto &list = hosts();
    list.removeAll(QPointer<ToastOverlay>());
    return list.isEmpty() ? nullptr : list.last().data();
}

void ToastOverlay::showToast(QWidget *toast, std::chrono::milliseconds duration) {
    toast->setParent(this);
    toast->adjustSize();
    toast->show();
    _toasts.append(toast);
    connect(toast, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { relayout(); }); });
    QPointer<QWidget> guard(toast);
    QTimer::singleShot(duration, this, [this, guard] {
        _toasts.removeAll(guard);
        if (guard)
            guard->deleteLater();
        relayout();
    });
    relayout();
}

void ToastOverlay::dismissAll() {
    for (const auto &toast : std::as_const(_toasts))
        if (toast)
            toast->deleteLater();
    _toasts.clear();
    relayout();
}

QList<QWidget *> ToastOverlay::toasts() const {
    QList<QWidget *> list;
    for (const auto &toast : _toasts)
        if (toast)
            list.append(toast);
    return list;
}

bool ToastOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _popups && event->type() == QEvent::ZOrderChange && isVisible()) {
        // The popup layer came to the top (a popup opened or changed): the toasts go over it again.
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                raise();
        });
    } else if (watched == _host) {
        if (event->type() == QEvent::Resize)
            relayout();
        else if (event->type() == QEvent::ChildAdded && isVisible())
            QTimer::singleShot(0, this, [this] { raise(); }); // pages added later stay below
    }
    return QWidget::eventFilter(watched, event);
}

void ToastOverlay::relayout() {
    _toasts.removeAll(QPointer<QWidget>());
    if (!_host)
        return;
    if (!_toasts.isEmpty())
        stayAbovePopups();
    setGeometry(QRect(_host->mapTo(parentWidget(), QPoint(0, 0)), _host->size()));
    if (_toasts.isEmpty()) {
        clearMask();
        hide();
        return;
    }
    // Newest lowest; each centred at its own size.
    QRegion region;
    int bottom = height() - kBottomMargin;
    for (auto it = _toasts.crbegin(); it != _toasts.crend(); ++it) {
        QWidget *toast = *it;
        // Inside the window with room at its sides: a text wider than that wraps onto more lines
        // instead of running past the window's edges.
        const int room = std::max(1, width() - 2 * kSideMargin);
        if (auto *label = qobject_cast<QLabel *>(toast); label && !label->wordWrap() && label->sizeHint().width() > room)
            label->setWordWrap(true);
        QSize size = toast->sizeHint().expandedTo(toast->minimumSize());
        size.setWidth(std::min(size.width(), room));
        if (toast->hasHeightForWidth())
            size.setHeight(std::max(size.height(), toast->heightForWidth(size.width())));
        size = size.boundedTo(this->size());
        const QRect r(QPoint((width() - size.width()) / 2, bottom - size.height()), size);
        toast->setGeometry(r);
        region += r;
        bottom = r.top() - kSpacing;
    }
    setMask(region); // input outside the toasts reaches the pages
    show();
    raise();
}

void ToastOverlay::stayAbovePopups() {
    // Popups and dialogs lie in a layer of the window itself, over everything the host holds:
    // a toast shown from one of them would be hidden behind it. Once the window has that layer,
    // the overlay moves to the window, over the layer, keeping the place of its host.
    QWidget *top = _host->window();
    PopupOverlay *popups = PopupOverlay::find(top);
    if (!popups || popups->parentWidget() != top)
        return;
    if (parentWidget() != top) {
        setParent(top);
        hide();
    }
    if (_popups != popups) {
        if (_popups)
            _popups->removeEventFilter(this);
        _popups = popups;
        popups->installEventFilter(this);
    }
}

} // namespace zorv::ui
