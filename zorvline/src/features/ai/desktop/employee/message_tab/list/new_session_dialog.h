#pragma once
// The dialog that starts or resumes a conversation: a searchable list of the
// employees of the session-list controller; choosing one closes the dialog,
// gets (or creates) the employee's conversation and selects it. Opening it reloads
// the controller's list, and the rows follow the controller's employees while it shows.
#include "features/ai/ui/desktop_ai_team_style.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace zorv {

class BaseSessionListController;
class DesktopSidebarSearchField;
class DesktopText;
class DesktopTextController;

// The keyword lower-cased as typed (not trimmed) in the lower-cased name or description.
bool newSessionEmployeeMatches(const pilot::AiEmployeeEntity &employee, const QString &keyword);

class SessionEmployeeRow : public DesktopAiTeamRow {
    Q_OBJECT
public:
    SessionEmployeeRow(pilot::AiEmployeeEntity employee, QColor accent, bool online, std::function<void()> onTap,
                       QWidget *parent = nullptr);
    const pilot::AiEmployeeEntity &employee() const { return _employee; }
    const QColor &accent() const { return _accent; }
    bool isOnline() const { return _online; }
    // The first character of the name as it is, "?" for an empty name.
    static QString initialFor(const QString &name);

protected:
    void onTap() override;

private:
    pilot::AiEmployeeEntity _employee;
    QColor _accent;
    bool _online;
    std::function<void()> _onTap;
};

class NewSessionDialog : public QWidget {
    Q_OBJECT
public:
    NewSessionDialog(BaseSessionListController *controller, QWidget *parent = nullptr);
    ~NewSessionDialog() override;

    // Shows the dialog over the context; a chosen employee's conversation goes to onSelect.
    static void open(QWidget *context, BaseSessionListController *controller,
                     std::function<void(const QString &sessionId)> onSelect);

    void setKeyword(const QString &keyword);
    const QString &keyword() const { return _keyword; }
    QList<SessionEmployeeRow *> rows() const { return _rowViews; }
    // The empty state's text, none while rows show.
    QString emptyText() const;
    DesktopSidebarSearchField *searchField() const { return _search; }

private:
    void rebuildRows();
    // Rebuilds when the employees, their online states or the keyword changed since the
    // last build (other updates of the controller would only cost a click in progress).
    void controllerChanged();
    QStringList shownKey() const;
    QPointer<BaseSessionListController> _controller;
    std::uint64_t _listener = 0;
    QStringList _shown;
    DesktopTextController *_text;
    DesktopSidebarSearchField *_search;
    QWidget *_body;
    QString _keyword;
    QList<SessionEmployeeRow *> _rowViews;
    QWidget *_empty = nullptr;
    DesktopText *_emptyText = nullptr;
};

} // namespace zorv
