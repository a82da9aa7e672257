/*
 * Installs plug-ins in list order, so a later one can wrap what an earlier one registered.
 */
#include "zorv_richtext/integration/zorv_rich_text_plugin.h"

#include "zorv_richtext/integration/zorv_state_error.h"

#include <QSet>

namespace zorv::richtext {

void installZorvRichTextPlugins(ZorvPluginContext &context, const std::vector<ZorvRichTextPluginPtr> &plugins) {
    QSet<QString> seen;
    for (const ZorvRichTextPluginPtr &plugin : plugins) {
        const QString id = plugin->id();
        // Checked one at a time, so the plug-ins before a duplicate are already installed when
        // this throws.
        if (seen.contains(id))
            throw ZorvStateError("Duplicate ZorvRichTextPlugin id: " + id.toStdString());
        seen.insert(id);
        plugin->install(context);
    }
}

} // namespace zorv::richtext
