#pragma once
// The placeholder of an empty area of the AI team pages: an icon in a tinted
// box, a title, an optional description and an optional action, centred.
#include <QWidget>

#include <optional>

namespace zorv {

class DesktopText;

class EmployeeEmptyState : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString icon; // a Lucide name
        QString title;
        std::optional<QString> description;
        QWidget *action = nullptr;
    };
    explicit EmployeeEmptyState(Settings settings, QWidget *parent = nullptr);

    const QString &icon() const { return _icon; }
    DesktopText *title() const { return _title; }
    DesktopText *description() const { return _description; }
    QWidget *action() const { return _action; }

private:
    QString _icon;
    DesktopText *_title = nullptr;
    DesktopText *_description = nullptr;
    QWidget *_action = nullptr;
};

} // namespace zorv
