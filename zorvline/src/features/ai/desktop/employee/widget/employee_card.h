#pragma once
// One employee in a list: avatar, name with the online badge, and the
// description ("暂无简介" when blank) on a row surface that follows hover and
// selection. A click reports onTap; a secondary click opens a menu with
// "删除员工", which reports onDelete (the owner asks for any confirmation).
#include "features/ai/ui/desktop_ai_team_style.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QWidget>

#include <functional>

namespace zorv {

class DesktopText;

class EmployeeCard : public DesktopAiTeamRow {
    Q_OBJECT
public:
    struct Settings {
        pilot::AiEmployeeEntity employee;
        bool isSelected = false;
        bool isOnline = false;
        std::function<void()> onTap;
        std::function<void()> onDelete;
    };
    explicit EmployeeCard(Settings settings, QWidget *parent = nullptr);

    QString descriptionText() const;
    DesktopText *nameText() const { return _name; }
    QWidget *avatar() const { return _avatar; }
    QWidget *badge() const { return _badge; }

    // The description shown for a stored one: trimmed, "暂无简介" when missing or blank.
    static QString descriptionFor(const std::optional<QString> &description);

protected:
    void onTap() override;
    void onSecondaryTap(const QPointF &globalPos) override;

private:
    Settings _settings;
    QWidget *_avatar = nullptr;
    DesktopText *_name = nullptr;
    DesktopText *_description = nullptr;
    QWidget *_badge = nullptr;
};

} // namespace zorv
