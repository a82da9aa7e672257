#pragma once
// Sequence diagrams: participant and actor declarations with aliases and one-line
// messages between two participants; notes, activations and blocks are skipped.
#include "mermaid/models/mermaid_diagram_data.h"

#include <QHash>

namespace zorv::richtext::mermaid {

enum class ParticipantType { participant, actor };

// A participant is a node whose shape tells its kind: a rectangle for a participant, a
// circle for an actor.
struct SequenceParticipant {
    static MermaidNode make(const QString &id, const QString &label,
                            ParticipantType type = ParticipantType::participant);
    static ParticipantType typeOf(const MermaidNode &node) {
        return node.shape == NodeShape::circle ? ParticipantType::actor : ParticipantType::participant;
    }
};

class SequenceParser {
public:
    // None for an empty list; line 0 (the header) is never read.
    std::optional<MermaidDiagramData> parse(const QStringList &lines);

private:
    void declare(const QString &rest, ParticipantType type);
    void ensureParticipant(const QString &id);

    std::vector<MermaidNode> _participants;
    std::vector<MermaidEdge> _messages;
    QHash<QString, QString> _aliases;
};

} // namespace zorv::richtext::mermaid
