#pragma once
// The desktop date picker: a calendar in a dialog. Answers the chosen day, or
// none when the dialog is dismissed or cancelled.
#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include <optional>

class QWidget;

namespace zorv {

QCoro::Task<std::optional<QDate>> showDesktopDayPicker(QWidget *context, QDate first, QDate last, QDate initial,
                                                       QString objectName = QStringLiteral("DesktopDayDialog"));

} // namespace zorv
