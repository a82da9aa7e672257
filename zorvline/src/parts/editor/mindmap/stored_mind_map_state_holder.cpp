/*
 * Keeps mind-map scroll offsets in the configuration store through one shared holder. Reading and
 * writing both build their keys with stateKey from the document's two ids, so the ids must be set
 * on the document before it is passed in.
 */
#include "parts/editor/mindmap/stored_mind_map_state_holder.h"

#include "core/config/config_service.h"
#include "zorv_mindmap/data/mind_document.h"

namespace zorv {

std::shared_ptr<StoredMindMapStateHolder> StoredMindMapStateHolder::instance() {
    // A function-local static is built on the first call, once even with several threads, and
    // later calls share it.
    static const auto holder = std::make_shared<StoredMindMapStateHolder>();
    return holder;
}

QString StoredMindMapStateHolder::stateKey(const std::optional<QString> &docId, const std::optional<QString> &noteId,
                                           const QString &suffix) {
    return QStringLiteral("mindmap.state.") + docId.value_or(QStringLiteral("null")) + u'.' +
           noteId.value_or(QStringLiteral("null")) + u'.' + suffix;
}

QCoro::Task<> StoredMindMapStateHolder::readState(std::shared_ptr<mindmap::MindDocument> document) {
    if (!document)
        co_return;
    ConfigServiceImpl &config = configService();
    const std::optional<double> x =
        config.readConfig<double>(stateKey(document->docId, document->noteId, QStringLiteral("xOffset")));
    const std::optional<double> y =
        config.readConfig<double>(stateKey(document->docId, document->noteId, QStringLiteral("yOffset")));
    // x and y are tested separately, so a stored x without a stored y changes just the horizontal
    // offset.
    if (x)
        document->xScrollOffset = x;
    if (y)
        document->yScrollOffset = y;
    co_return;
}

QCoro::Task<> StoredMindMapStateHolder::writeState(std::shared_ptr<mindmap::MindDocument> document) {
    if (!document)
        co_return;
    ConfigServiceImpl &config = configService();
    // The offset is passed as it is held, so an absent one is not turned into 0.
    config.writeConfig<double>(stateKey(document->docId, document->noteId, QStringLiteral("xOffset")),
                               document->xScrollOffset);
    config.writeConfig<double>(stateKey(document->docId, document->noteId, QStringLiteral("yOffset")),
                               document->yScrollOffset);
    co_return;
}

} // namespace zorv
