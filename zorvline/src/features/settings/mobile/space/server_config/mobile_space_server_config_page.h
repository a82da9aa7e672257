#pragma once
// The sync server settings of one space ("/mobile/space/server-config", read-only): the server
// kind and one row per stored entry in its stored order, "password" and "secretKey" shown as
// "********".
#include "parts/space/mobile_space_common.h"
#include "zorv_ui/mvc_view.h"

#include <QString>

#include <optional>

namespace zorv {

struct RouteState;

class MobileSpaceServerConfigController : public MobileSpaceLoadController {
    Q_OBJECT
public:
    explicit MobileSpaceServerConfigController(std::optional<QString> spaceId);
    std::optional<Json> getServerConfig() const;
    QString getServerTypeLabel() const;
    // The label of a stored key ("服务器地址", "Secret Key", ...), else the key itself.
    static QString fieldLabel(const QString &key);
};

class MobileSpaceServerConfigView : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileSpaceServerConfigView(MobileSpaceServerConfigController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    MobileSpaceServerConfigController *serverController() const;
    QString bodyState() const { return _state; } // "loading", "none" or "config"
    struct Row {
        QString label, value;
        int maxLines;
        bool masked;
    };
    // The rows after the summary card, top to bottom ("服务器类型" first).
    QList<Row> shownRows() const { return _rows; }

protected:
    void build() override;

private:
    QWidget *_body = nullptr;
    QString _state;
    QList<Row> _rows;
};

} // namespace zorv
