#pragma once
// The fixture space of a screenshot-mode debug page: a space in a new temporary
// folder that only this process knows; nothing of the user's is touched.
#include "core/space/space_config_service.h"
#include "zorvline_shared/json.h"

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

#include <stdexcept>
#include <utility>

namespace zorv {

// Makes the folder (kept in `folder`, which must outlive the process's quit, and deleted
// then) and adds the space as a transient configuration; answers its id. Throws when no
// folder can be made.
inline QString addTransientDebugSpace(QTemporaryDir *&folder, const QString &name) {
    folder = new QTemporaryDir;
    if (!folder->isValid())
        throw std::runtime_error("no temporary folder");
    QTemporaryDir **held = &folder;
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, [held] { delete std::exchange(*held, nullptr); });
    const QString root = folder->path();
    SpaceConfig c;
    c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    c.name = name;
    c.storagePath = root + QStringLiteral("/space");
    c.serverType = QStringLiteral("file");
    const Json server{{"basePath", (root + QStringLiteral("/backend")).toStdString()}};
    c.serverConfig = QString::fromStdString(server.dump());
    SpaceConfigService::instance().addTransientConfig(c);
    return *c.uuid;
}

} // namespace zorv
