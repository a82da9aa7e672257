#pragma once
// Screenshot-mode pages of an employee's permission tab over a fixture employee
// (CJK patterns, long regular expressions, some kinds open):
// "/debug/ai-employee-permission" (desktop) and "/debug/ai-employee-permission-mobile"
// (phone), each also with "/dark" or "/light" after it.
#include "kit/theme/debug_brightness.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace zorv {

class EmployeePermissionController;

class EmployeePermissionDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/ai-employee-permission");
    static inline const QString brightnessRoute = QStringLiteral("/debug/ai-employee-permission/:brightness");
    static inline const QString mobileRoute = QStringLiteral("/debug/ai-employee-permission-mobile");
    static inline const QString mobileBrightnessRoute = QStringLiteral("/debug/ai-employee-permission-mobile/:brightness");
    static void registerRoutes();

    EmployeePermissionDebugPage(bool mobile, const QString &brightness = {}, QWidget *parent = nullptr);
    ~EmployeePermissionDebugPage() override;
    EmployeePermissionController *controller() const;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace zorv
