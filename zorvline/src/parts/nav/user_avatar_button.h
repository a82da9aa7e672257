#pragma once
// The account button at the right end of the title bar: the signed-in user's
// avatar (radius 10) when there is an image address, else the "user-round" icon.
// Pressing it opens the user popup.
#include <QWidget>

namespace zorv {

class DesktopButton;

class UserAvatarButton : public QWidget {
    Q_OBJECT
public:
    explicit UserAvatarButton(QWidget *parent = nullptr);
    ~UserAvatarButton() override;
    DesktopButton *button() const { return _button; }
    // The avatar address shown, empty when the icon is shown.
    const QString &avatarUrl() const { return _url; }
    // Reads the session again (the user service notifies).
    void sync();

private:
    DesktopButton *_button;
    QString _url;
    bool _synced = false;
    std::uint64_t _listener = 0;
};

} // namespace zorv
