#pragma once
// Debug pages of the screenshot mode for note sharing, over canned server answers:
// "/debug/note/share-dialog/<variant>" shows the share dialog of a note ("fresh": no share
// yet; "public": a stored public share; "saved": a stored protected share with a password
// that needs escaping) and "/debug/note/share-page/<variant>" the shared note page
// ("password": the password face; "rich": a rich-text note with a picture and a local path
// that stays a placeholder; "mind": a mind map; "unavailable": a whiteboard note).
// "-dark" or "-light" after a variant shows it in that brightness without storing it.
#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace zorv {

struct NoteShareOperations;
struct ZorvNote;

class NoteShareDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString dialogRoute = QStringLiteral("/debug/note/share-dialog/:variant");
    static inline const QString pageRoute = QStringLiteral("/debug/note/share-page/:variant");
    static void registerRoutes();

    NoteShareDebugPage(bool dialog, QString variant, QWidget *parent = nullptr);
    ~NoteShareDebugPage() override;

private:
    QCoro::Task<> openDialog(ZorvNote note, NoteShareOperations operations);
    std::optional<QString> _savedBrightness;
};

} // namespace zorv
