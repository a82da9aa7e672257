#pragma once

#include "zorv_html/html_document.h"
#include "zorv_html/style.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zorv::html {

class StyledElement;
using StyledElementList = std::vector<std::unique_ptr<StyledElement>>;

// The id of kinds that take no id.
inline QString noElementId() { return QStringLiteral("[[No ID]]"); }

// One node of the styled tree: a DOM node with its tag, id, classes, children and style.
class StyledElement {
public:
    StyledElement(QString name, QString elementId, QStringList classes, StyledElementList children,
                  SharedStyle style, DomElement node);
    virtual ~StyledElement();  // tears deep subtrees down without recursion

    StyledElement(const StyledElement&) = delete;
    StyledElement& operator=(const StyledElement&) = delete;

    QString name;
    QString elementId;
    QStringList classes;
    StyledElementList children;
    SharedStyle style;  // shared with nodes of the same style; replaced, never edited
    DomElement node;

    // The attributes of `node`, built afresh on every call; empty when `node` is null.
    QMap<QString, QString> attributes() const { return node.attributes(); }

    // Debugging text: the node's line, then each child indented with "-".
    QString toString() const;
    // This node's own line.
    virtual QString headerText() const;
};

}  // namespace zorv::html
