/*
 * Shows a calendar in a dialog frame and waits for its answer. The builder makes the calendar and
 * buttons, and each way of answering goes through closeDesktopDialog, whose value comes back from
 * showDesktopDialog as a variant. That variant is then turned into a date or none.
 */
#include "kit/desktop/desktop_day_picker.h"

#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"

#include <QCalendarWidget>

namespace zorv {

QCoro::Task<std::optional<QDate>> showDesktopDayPicker(QWidget *context, QDate first, QDate last, QDate initial,
                                                       QString objectName) {
    std::function<QWidget *()> builder = [first, last, initial, objectName]() -> QWidget * {
        auto *calendar = new QCalendarWidget;
        calendar->setObjectName(objectName + QStringLiteral("Calendar"));
        // The range is set before the day, so an initial day outside it is moved to the nearest
        // end: with 1 to 20 June, the 25th opens as the 20th.
        calendar->setDateRange(first, last);
        calendar->setSelectedDate(initial);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        DesktopDialogFrameSettings s;
        s.title = QStringLiteral("选择日期");
        s.icon = QStringLiteral("calendar-days");
        s.width = 360;
        s.content = calendar;
        DesktopButton::Settings cancel;
        cancel.label = QStringLiteral("取消");
        cancel.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
        DesktopButton::Settings ok;
        ok.label = QStringLiteral("确定");
        ok.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
        auto *cancelButton = new DesktopButton(cancel);
        auto *okButton = new DesktopButton(ok);
        s.actions = {cancelButton, okButton};
        auto *frame = new DesktopDialogFrame(s);
        frame->setObjectName(objectName);
        // Set only now because the callbacks need the frame, which itself needed the buttons.
        cancelButton->setOnPressed([frame] { closeDesktopDialog(frame); });
        okButton->setOnPressed([frame, calendar] { closeDesktopDialog(frame, calendar->selectedDate()); });
        // Activating a day, as by a double click, answers at once without the confirm button.
        QObject::connect(calendar, &QCalendarWidget::activated, frame,
                         [frame](QDate d) { closeDesktopDialog(frame, d); });
        return frame;
    };
    const QVariant chosen = co_await showDesktopDialog(context, builder);
    // Cancelling passes no day, so it ends here just like a dismissal.
    if (!chosen.isValid() || !chosen.canConvert<QDate>())
        co_return std::nullopt;
    co_return chosen.toDate();
}

} // namespace zorv
