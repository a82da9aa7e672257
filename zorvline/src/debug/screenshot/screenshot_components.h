#pragma once
// The mock screens of the AI team area: pages, panels and dialogs drawn from
// fixed sample data only, registered as screenshot components so that the
// screenshot service can capture any of them by name. Each build makes a new
// view tree from constants and the theme of the view context.
#include <QColor>
#include <QList>
#include <QString>

class QWidget;

namespace zorv {

namespace mock {
struct Look;
class Box;

struct SampleEmployee {
    QString name;
    QString role;
    QColor avatarColor;
    bool online = true;
};
// The four sample AI employees, in their order.
const QList<SampleEmployee> &sampleEmployees();
} // namespace mock

class ScreenshotComponents {
public:
    // The fourteen registrations of the catalogue, in its order. Builds nothing itself.
    static void registerDefaults();
};

namespace mock {
// The mocks, each taking the view context.
QWidget *_buildAiTeamMain(QWidget *context);
QWidget *_buildEmployeeList(QWidget *context);
QWidget *_buildSkillList(QWidget *context);
QWidget *_buildDeviceList(QWidget *context);
QWidget *_buildProjectConfig(QWidget *context);
QWidget *_buildSessionList(QWidget *context);
QWidget *_buildEmployeeDetailConfig(QWidget *context);
QWidget *_buildEmployeeDetailSkills(QWidget *context);
QWidget *_buildEmployeeDetailMcp(QWidget *context);
QWidget *_buildEmployeeDetailPermission(QWidget *context);
QWidget *_buildCreateEmployeeDialog(QWidget *context);
QWidget *_buildChatConversation(QWidget *context);
QWidget *_buildCreateProjectDialog(QWidget *context);
QWidget *_buildDeviceFileBrowser(QWidget *context);

// Building blocks shared by the mocks.
// A 40 x 40 rail icon: primary fill and an on-primary icon when active; the label is its tooltip.
QWidget *_NavIcon(const Look &look, const QString &icon, const QString &label, bool active);
QWidget *_buildChatBubble(const Look &look, const QString &text, bool isUser);
// A card: surface fill, hairline border, the soft shadow and the corner radius.
Box *_card(const Look &look, double radius);
// The highlighted style over a card: primary at 6 % and a border of primary at 40 %.
Box *_highlightedCard(const Look &look, double radius, double borderWidth = 1);
// A square icon box with corner radius 8, filled with primary at 8 %, the icon in primary.
Box *_iconBox(const Look &look, const QString &icon, double side, double iconSize);
// A primary box with an on-primary icon (the add and chat buttons), corner radius 8.
Box *_primaryButton(const Look &look, const QString &icon, double side, double iconSize);
// The source tag of a skill: orange for "Folder", green for any other source.
QWidget *_sourceTag(const QString &source);
// The drawn-on switch, 40 x 24.
QWidget *_switchOn(const Look &look);
} // namespace mock

} // namespace zorv
