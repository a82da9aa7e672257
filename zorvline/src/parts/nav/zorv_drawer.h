#pragma once
// The desktop side drawer: the logo, four shortcuts (notes, tasks, documents,
// tags) and the user card (profile when signed in, sign-in otherwise). Every
// action first closes the drawer, waits 200 ms while it slides away, then acts.
#include "zorvline_client/records/common_records.h"
#include "zorvline_client/session_manager.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zorv {

class ZorvDrawerController : public ui::MvcContextController {
    Q_OBJECT
public:
    // The setting of the asset server's base address (avatars); empty by default.
    static inline const QString kAssetServerBaseKey = QStringLiteral("zorvline.assetServerBase");
    static constexpr int kActionDelayMs = 200;

    explicit ZorvDrawerController(QObject *parent = nullptr);

    std::optional<AccountRecord> sessionUserInfo;
    std::optional<ZorvUserInfo> serverUserInfo;

    QString userName() const;
    QString userIcon() const;
    bool hasAvatar() const { return !userIcon().isEmpty(); }
    bool isSignedIn() const { return sessionUserInfo.has_value(); }
    std::shared_ptr<SessionManager> getSessionManager() const;
    static QString assetServerBase();

    // Reads the session's user, then the server's profile; failures are silent.
    QCoro::Task<> fetchUserInfo();
    bool fetchDone() const { return _fetchDone; }
    // Starts the fetch once (the drawer's first showing).
    void fetchOnce();

    // The closing of the drawer, before an action runs (the page wrapper's by default).
    std::function<void(QWidget *context)> closeDrawer;

private:
    bool _fetchStarted = false;
    bool _fetchDone = false;
};

class ZorvlineLogo : public QWidget {
    Q_OBJECT
public:
    static inline const QString kAsset = QStringLiteral(":/assets/logo/logo_banner_light.png");
    explicit ZorvlineLogo(QWidget *parent = nullptr);
    bool hasImage() const { return !_image.isNull(); }
    // The banner as drawn on that background: its dark wordmark takes the text colour where
    // it would not stand out (a dark theme); the coloured mark stays as it is.
    QImage imageFor(const QColor &background, const QColor &text) const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage _image;
    mutable QImage _tinted;
    mutable QRgb _tintedWith = 0;
};

class ZorvDrawerView : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    explicit ZorvDrawerView(ZorvDrawerController *controller, QWidget *parent = nullptr);
    ZorvDrawerController *drawerController() const;
    // The four shortcuts, in order, and the user card.
    QList<QWidget *> items() const { return _items; }
    QWidget *userCard() const { return _card; }
    QString cardTitle() const;
    QString cardSubtitle() const;
    // Closes the drawer, then runs the action 200 ms later.
    void runAfterClose(std::function<void(QWidget *context)> action);

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QList<QWidget *> _items;
    QWidget *_card = nullptr;
    QWidget *_built = nullptr;
};

} // namespace zorv
