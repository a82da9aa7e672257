#pragma once
// The key of one space ("/mobile/space/key-detail", read-only): the key identifier, the
// encryption key masked (one "•" per character) and as a QR code of exactly the stored key,
// each with a copy button that puts the real text on the clipboard.
#include "parts/space/mobile_space_common.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

namespace zorv {

struct RouteState;

class MobileSpaceKeyDetailController : public MobileSpaceLoadController {
    Q_OBJECT
public:
    explicit MobileSpaceKeyDetailController(std::optional<QString> spaceId);
    std::optional<Json> getKeyConfig() const;
    std::optional<QString> getSecretKey() const;
    std::optional<QString> getSecret() const;
    // The secret was left out because the system's key store could not give it.
    bool secretUnread() const;
    QCoro::Task<> copyToClipboard(QString text);
};

class MobileSpaceKeyDetailView : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileSpaceKeyDetailView(MobileSpaceKeyDetailController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    MobileSpaceKeyDetailController *keyController() const;
    QString bodyState() const { return _state; } // "loading", "none" or "key"
    // The text shown on a card ("密钥标识", "密钥") and its copy button (none when absent).
    QString shownText(const QString &label) const;
    QWidget *copyButton(const QString &label) const;
    QWidget *qrCard() const;
    // The QR code drawn (black modules on white, error correction L, a 10-point margin).
    QImage qrImage() const;
    // The code of a text as the QR card draws it, `side` pixels square.
    static QImage qrCodeImage(const QString &text, int side);

protected:
    void build() override;

private:
    QWidget *infoCard(const QString &icon, const QString &label, const QString &text, std::function<void()> onCopy,
                      bool masked);
    QWidget *_body = nullptr;
    QString _state;
};

} // namespace zorv
