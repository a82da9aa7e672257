#pragma once
// The stencils the whiteboard ships: ten generic shapes and the flowchart, basic, arrows
// and bpmn libraries, held as XML in the program and registered as shape definitions under
// their names and the aliases that each library's rule makes (the style keys of an outside
// diagram editor, "mxgraph.arrows.Arrow Down", and plain words).
#include "zorv_draw/stencils/stencil_definition.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

namespace zorv::draw {

// One library: its stencil texts in registration order and the aliases of each name.
struct StencilLibrary {
    QString name; // "flowchart", "basic", "arrows", "bpmn"
    QList<QByteArray> xmlTexts;
    QHash<QString, QStringList> aliases;
};

namespace BuiltinStencils {
// The generic ten under their names with the alias "stencil." + name, then the four
// libraries in order; called once by ensureDrawioShapeDefinitionsRegistered.
void registerAll();
// The generic ten in list order, parsed at the first call.
QList<StencilDefinitionPtr> definitions();
// One of the generic ten by name, else none (library stencils cannot be included).
StencilDefinitionPtr definitionFor(const QString &name);
// The four libraries, read at the first call.
const QList<StencilLibrary> &libraries();
// The words of a camel-case name, split before each capital and around each run of digits.
QStringList camelWords(const QString &name);
} // namespace BuiltinStencils

namespace StencilLibraryRegistry {
// Parses each text in order and registers it with the aliases of its name.
void registerXmlDefinitions(const QList<QByteArray> &xmlTexts, const QHash<QString, QStringList> &aliases);
} // namespace StencilLibraryRegistry

} // namespace zorv::draw
