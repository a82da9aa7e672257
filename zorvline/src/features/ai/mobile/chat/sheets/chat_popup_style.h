#pragma once
// The colours and shapes every popup of the phone chat page shares, from the chat theme's
// scheme; and one row of those popups (icon box, title over subtitle, trailing icon), painted
// in its state: selected, loading, destructive, disabled.
#include "kit/theme/color_scheme.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace zorv {

// The state a row is drawn in.
struct ChatPopupState {
    bool destructive = false;
    bool enabled = true;
    bool selected = false;
};

struct ChatPopupStyle {
    using State = ChatPopupState;
    // The chat theme of the page a popup opens over.
    static ColorScheme scheme(const QWidget *context);
    static bool isDark(const ColorScheme &s);
    static QColor surface(const ColorScheme &s);
    static QColor border(const ColorScheme &s, State state = {});
    static QColor itemSurface(const ColorScheme &s, State state = {});
    static QColor iconSurface(const ColorScheme &s, State state = {}, std::optional<QColor> accent = std::nullopt);
    static QColor divider(const ColorScheme &s) { return border(s); }
    static QColor dragHandle(const ColorScheme &s);
    // The sheet's surface, its top border line and its top corners of radius 20.
    static void paintSheet(QPainter &painter, const QRectF &rect, const ColorScheme &s);
    // A rounded rectangle of radius 18 with a side in the default border colour.
    static void paintDialog(QPainter &painter, const QRectF &rect, const ColorScheme &s);
    // A one-pixel line in the divider colour.
    static QWidget *dividerLine();
    // The 36 × 4 drag handle, centred.
    static QWidget *handle();
    // The title row: the icon and the semi-bold title.
    static QWidget *titleRow(const QString &icon, const QString &title, QWidget *trailing = nullptr);
};

struct ChatPopupRowSettings {
    QString icon;
    QString title;
    QString subtitle;
    std::function<void()> onTap;
    bool selected = false;
    bool loading = false;
    bool destructive = false;
    bool enabled = true;
    std::optional<QColor> accent;
    // "chevron-right" by default; empty for none.
    QString trailing = QStringLiteral("chevron-right");
    // The title in the primary colour (an action row below a list).
    bool primary = false;
    int minimumHeight = 56;
};

class ChatPopupRow : public QWidget {
    Q_OBJECT
public:
    explicit ChatPopupRow(ChatPopupRowSettings settings, QWidget *parent = nullptr);
    const ChatPopupRowSettings &settings() const { return _settings; }
    const QString &title() const { return _settings.title; }
    // The rows under `body` (none without one) and the first of them titled `title`.
    static QList<ChatPopupRow *> rowsIn(const QWidget *body);
    static ChatPopupRow *titledIn(const QWidget *body, const QString &title);
    const QString &subtitle() const { return _settings.subtitle; }
    // Taps reach the callback (enabled, not loading, with a callback).
    bool isTappable() const;
    QColor iconColor() const;
    QColor titleColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ChatPopupRowSettings _settings;
    bool _pressed = false;
};

} // namespace zorv
