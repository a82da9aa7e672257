#pragma once
// Journey steps shared by the journeys that need a model: in the settings' AI page a new
// user adds a custom OpenAI-compatible configuration (its key goes to the keyring of the
// test's own session), makes it current and closes the settings.
#include "testsupport/x_journey.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace zorv::test {

inline QStringList modelJourneyRows(const QString &home, const QString &sql) {
    const QString db = journeyFile(home, QStringLiteral("zorvline_local.db"));
    return db.isEmpty() ? QStringList() : journeyRows(db, sql);
}

// The assistant's chat pane at the window's right edge is open: its header ("新对话" or the
// session's title) has text where the closed pane has none.
inline bool journeyAssistantPaneOpen(const QImage &window) {
    return !window.isNull() && journeyDarkPixels(window, QRect(836, 52, 120, 24)) > 20;
}

// Empty when every step held, else what failed (with the window's picture kept).
inline std::string addCurrentModelConfiguration(JourneyProgram &app, const QString &home, const QString &name,
                                                const QString &key, const QString &baseUrl, const QString &model) {
    // The gear, then "AI", then "新建配置" and "自定义平台".
    if (!journeyWait([&] {
            app.clickAt(1186, 18);
            return journeyWait([&] { return app.output().contains(QStringLiteral("[SettingsView] 页面: 外观")); }, 8000);
        }, 30000))
        return "the settings did not open: " + app.output().right(3000).toStdString();
    app.clickAt(183, 306);
    if (!journeyWait([&] { return app.output().contains(QStringLiteral("[SettingsView] 页面: AI")); }, 20000))
        return "the AI page did not open";
    if (!journeyClickUntil(app, 722, 407, journeyTextAt(QRect(338, 44, 90, 22))))
        return journeyShown(app, QStringLiteral("model-dialog"));
    if (!journeyClickUntil(app, 360, 343, journeyTextAt(QRect(304, 432, 60, 18))))
        return journeyShown(app, QStringLiteral("model-custom"));
    app.clickAt(600, 473);
    app.type(name);
    app.clickAt(590, 622);
    app.type(key);
    app.clickAt(590, 695);
    app.type(baseUrl);
    app.key(QStringLiteral("Tab"));
    app.type(model);
    app.clickAt(855, 741);
    if (!journeyWait([&] {
            return modelJourneyRows(home, QStringLiteral("SELECT name FROM ai_provider_config")).contains(name);
        }, 20000))
        return journeyShown(app, QStringLiteral("model-config"));
    // The card's "设为当前" once the card is shown, then the settings' close button.
    if (!app.waitForLook(journeyTextAt(QRect(472, 238, 40, 20)), 20000))
        return journeyShown(app, QStringLiteral("model-card"));
    if (!journeyWait([&] {
            app.clickAt(723, 332);
            return journeyWait([&] {
                return modelJourneyRows(home, QStringLiteral("SELECT isSelected FROM ai_provider_config")) == QStringList{QStringLiteral("1")};
            }, 5000);
        }, 30000))
        return journeyShown(app, QStringLiteral("model-current"));
    if (!journeyClickUntil(app, 1051, 68, [](const QImage &w) { return journeyDarkPixels(w, QRect(150, 52, 60, 20)) < 5; }))
        return journeyShown(app, QStringLiteral("model-settings-closed"));
    return {};
}

} // namespace zorv::test
