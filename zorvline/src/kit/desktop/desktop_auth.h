#pragma once
// The common look of the desktop account pages: a centred card on the page
// background, a header with logo or icon, title and subtitle, field labels, a
// boxed hint, a full-width primary button with a busy state and a link button.
// They hold no texts of their own: the account screens pass every text.
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QTimer;

namespace zorv {

class DesktopButton;
class DesktopText;

class DesktopAuthPageFrame : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QWidget *child = nullptr;
        double maxWidth = 500; // 540 for the sign-up and welcome pages
        double padding = 32;   // inside the card
        double margin = 24;    // around the card
    };
    explicit DesktopAuthPageFrame(Settings settings, QWidget *parent = nullptr);
    QWidget *card() const { return _card; }
    QScrollArea *scrollArea() const { return _scroll; }
    static constexpr double radius = 10;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QScrollArea *_scroll;
    QWidget *_card;
};

class DesktopAuthHeader : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString title;
        QString subtitle;
        QString icon;          // a Lucide name; none when empty
        QWidget *logo = nullptr; // wins over the icon
        bool centered = false;
    };
    explicit DesktopAuthHeader(Settings settings, QWidget *parent = nullptr);
    // The logo box or the icon tile; null with neither.
    QWidget *mark() const { return _mark; }
    DesktopText *title() const { return _title; }
    DesktopText *subtitle() const { return _subtitle; }

private:
    QWidget *_mark = nullptr;
    DesktopText *_title;
    DesktopText *_subtitle;
};

class DesktopAuthFieldLabel : public QWidget {
    Q_OBJECT
public:
    explicit DesktopAuthFieldLabel(const QString &text, QWidget *parent = nullptr);
};

class DesktopAuthInfoBox : public QWidget {
    Q_OBJECT
public:
    DesktopAuthInfoBox(QWidget *child, const QString &icon = {}, bool highlighted = false, QWidget *parent = nullptr);
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _highlighted;
};

// A progress ring turning without end.
class DesktopBusyRing : public QWidget {
    Q_OBJECT
public:
    DesktopBusyRing(double side, double strokeWidth, const QColor &color, QWidget *parent = nullptr);
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _stroke;
    QColor _color;
    int _angle = 0;
    QTimer *_timer;
};

class DesktopAuthPrimaryButton : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString text;
        std::function<void()> onPressed;
        bool busy = false;
        QString icon; // a Lucide name; none when empty
    };
    explicit DesktopAuthPrimaryButton(Settings settings, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return _settings.busy; }
    DesktopButton *button() const { return _button; }

private:
    void apply();
    Settings _settings;
    DesktopButton *_button;
};

class DesktopAuthLinkButton : public QWidget {
    Q_OBJECT
public:
    DesktopAuthLinkButton(const QString &text, std::function<void()> onPressed, QWidget *parent = nullptr);
    DesktopButton *button() const { return _button; }

private:
    DesktopButton *_button;
};

} // namespace zorv
