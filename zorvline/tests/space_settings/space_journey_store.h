#pragma once
// What the space journeys read of the program's configuration store after it quit: the stored
// space list and one space of it by name.
#include "testsupport/x_journey.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <QFile>
#include <QString>

#include <string>

namespace zorv::test {

// The stored space list of the program's configuration store; empty when missing.
inline Json spaceJourneyList(const QString &home) {
    QFile f(journeyFile(home, QStringLiteral("config.box")));
    if (!f.open(QIODevice::ReadOnly))
        return Json::array();
    try {
        const Json box = parseOutsideJson(f.readAll().toStdString());
        const char *key = "zorvline.space.configList";
        if (!box.contains(key))
            return Json::array();
        const Json &list = box[key];
        return list.is_string() ? parseOutsideJson(list.get<std::string>()) : list;
    } catch (...) {
        return Json::array();
    }
}

// The stored space of that name, null when there is none.
inline Json spaceJourneyFind(const QString &home, const std::string &name) {
    for (const Json &entry : spaceJourneyList(home)) {
        Json space = entry.is_string() ? parseOutsideJson(entry.get<std::string>()) : entry;
        if (space.is_object() && space.value("name", Json()) == name)
            return space;
    }
    return nullptr;
}

} // namespace zorv::test
