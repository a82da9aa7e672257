#pragma once
// What the task workspace opens of other subsystems. Each is a slot its own
// subsystem fills; an empty slot logs one line and does nothing.
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

struct TaskViewSlots {
    // The global search dialog with a result type ("任务"), a day or a tag.
    static inline std::function<void(QWidget *context, std::optional<QString> initialType,
                                     std::optional<QDateTime> initialDate, std::optional<QString> tag)>
        showGlobalSearch;
    // Tag management as a dialog.
    static inline std::function<void(QWidget *context)> showTagManage;

    // Logs "<name>: not available" once per call when the slot is empty; true when filled.
    static bool check(bool filled, const char *name);
    static void openGlobalSearch(QWidget *context, std::optional<QString> initialType = std::nullopt,
                                 std::optional<QDateTime> initialDate = std::nullopt,
                                 std::optional<QString> tag = std::nullopt);
    static void openTagManage(QWidget *context);
};

} // namespace zorv
