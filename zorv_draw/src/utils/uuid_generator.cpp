#include "zorv_draw/utils/uuid_generator.h"

#include <QUuid>

namespace zorv::draw {

// QUuid draws version-4 ids from the system's random source.
QString UuidGenerator::create() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace zorv::draw
