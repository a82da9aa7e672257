#include "mermaid/parser/sequence_parser.h"

#include <QRegularExpression>

namespace zorv::richtext::mermaid {

MermaidNode SequenceParticipant::make(const QString &id, const QString &label, ParticipantType type) {
    MermaidNode node;
    node.id = id;
    node.label = label;
    node.shape = type == ParticipantType::actor ? NodeShape::circle : NodeShape::rectangle;
    return node;
}

void SequenceParser::declare(const QString &rest, ParticipantType type) {
    static const QRegularExpression alias(QStringLiteral("^(\\w+)\\s+as\\s+(.+)$"));
    const QRegularExpressionMatch m = alias.match(rest);
    if (m.hasMatch()) {
        _aliases.insert(m.captured(1), m.captured(2));
        _participants.push_back(SequenceParticipant::make(m.captured(1), m.captured(2), type));
    } else {
        _participants.push_back(SequenceParticipant::make(rest, rest, type));
    }
}

void SequenceParser::ensureParticipant(const QString &id) {
    for (const MermaidNode &p : _participants)
        if (p.id == id)
            return;
    _participants.push_back(SequenceParticipant::make(id, _aliases.value(id, id)));
}

std::optional<MermaidDiagramData> SequenceParser::parse(const QStringList &lines) {
    _participants.clear();
    _messages.clear();
    _aliases.clear();
    if (lines.isEmpty())
        return std::nullopt;
    // Without Unicode properties \w is ASCII letters, digits and the underscore only.
    static const QRegularExpression message(QStringLiteral("^(\\w+)(--?)(>>?|x|\\))?(\\w+)(?::\\s*(.*))?$"));
    const auto starts = [](const QString &line, const char *prefix) { return line.startsWith(QLatin1String(prefix)); };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        if (starts(line, "participant ")) {
            declare(line.mid(12).trimmed(), ParticipantType::participant);
            continue;
        }
        if (starts(line, "actor ")) {
            declare(line.mid(6).trimmed(), ParticipantType::actor);
            continue;
        }
        if (starts(line, "Note ") || starts(line, "note ") || starts(line, "activate ") || starts(line, "deactivate ") ||
            starts(line, "loop ") || starts(line, "alt ") || starts(line, "opt ") || starts(line, "par ") ||
            line == QLatin1String("end") || starts(line, "else "))
            continue;
        const QRegularExpressionMatch m = message.match(line);
        if (!m.hasMatch())
            continue;
        MermaidEdge edge;
        edge.from = m.captured(1);
        edge.to = m.captured(4);
        if (m.capturedStart(5) >= 0) // a colon with nothing after it is the empty label
            edge.label = m.captured(5).trimmed();
        const QString head = m.captured(3);
        if (head.contains(QLatin1String(">>")))
            edge.arrowType = ArrowType::arrow;
        else if (head.contains(u'x'))
            edge.arrowType = ArrowType::cross;
        else if (head.contains(u')') || head.contains(u'>'))
            edge.arrowType = ArrowType::arrow;
        else
            edge.arrowType = ArrowType::none;
        edge.lineType = m.captured(2) == QLatin1String("--") ? LineType::dotted : LineType::solid;
        ensureParticipant(edge.from);
        ensureParticipant(edge.to);
        _messages.push_back(std::move(edge));
    }
    MermaidDiagramData data;
    data.type = DiagramType::sequence;
    data.nodes = _participants;
    data.edges = _messages;
    data.direction = DiagramDirection::leftToRight;
    return data;
}

} // namespace zorv::richtext::mermaid
