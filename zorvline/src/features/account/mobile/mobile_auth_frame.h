#pragma once
// The frame of the phone's account pages: the page background, a transparent 52-high title bar
// (a leading icon or the back arrow, the title, actions), and a scrolling column that hides
// nothing at 320 px wide.
#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace zorv {

class DesktopButton;

struct MobileAuthFrameSettings {
    QString title;
    // A Lucide name shown in the leading place; empty: a back arrow that pops the page.
    QString leadingIcon;
    QList<QWidget *> actions;
    QWidget *body = nullptr;
};

// Lays the frame into the page (the page's own layout).
void setMobileAuthFrame(QWidget *page, const MobileAuthFrameSettings &settings);
// A column for a form: no margins, no spacing.
QVBoxLayout *mobileAuthColumn(QWidget *owner);
// An icon in a soft disc over a title and a line, centred.
QWidget *mobileAuthHeader(const QString &icon, const QString &title, const QString &line);
// The theme switch of the title bar: follows the theme service; a tap flips light and dark.
DesktopButton *mobileAuthThemeSwitch();

} // namespace zorv
