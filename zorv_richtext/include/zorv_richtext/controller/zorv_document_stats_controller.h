#pragma once
// Keeps the statistics of one editor's document up to date while the user edits: an
// edit inside blocks recounts those blocks only; anything else recounts everything.
// Listeners are told whenever the value changes.
#include "zorv_richtext/controller/change_notifier.h"
#include "zorv_richtext/controller/document_stats.h"

#include <vector>

namespace zorv::richtext {

class ZorvRichTextController;

class ZorvDocumentStatsController : public ChangeNotifier {
public:
    // Counts the controller's current document, then follows its changes.
    explicit ZorvDocumentStatsController(ZorvRichTextController &controller);
    ~ZorvDocumentStatsController();

    const DocumentStats &stats() const { return _stats; }
    // Stops listening to the controller and drops the listeners.
    void dispose();
    bool isDisposed() const { return !_controller; }

private:
    void handleHostChanged();
    void rebuildAll(const DocumentPtr &document, bool notify);
    void accumulate(const DocumentStats &stats, int sign);
    void commitAggregatedStats(bool notify);

    ZorvRichTextController *_controller;
    quint64 _listenerId = 0;
    DocumentStats _stats;
    DocumentPtr _documentSnapshot;
    // The statistics of each block of the snapshot, by index: blocks may share an id.
    std::vector<DocumentStats> _blockStats;
    DocumentStats _totals; // the seven summed counts
};

} // namespace zorv::richtext
