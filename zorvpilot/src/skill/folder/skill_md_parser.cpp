/*
 * Splits a skill's Markdown source into YAML front matter, held as Json, and a trimmed body.
 * parse() finds the block between the opening and the closing "---", lets yaml-cpp load it, and
 * yamlToJson() walks the tree, handing scalars to yamlScalar() for typing. One node counter runs
 * through the whole walk, so kMaxNodes bounds the document rather than each branch. Text with no
 * such block comes back whole as the body, marked with a "_raw" entry that isRawMarkdown() reads.
 */
#include "zorvpilot/skill/folder/folder_skill.h"

#include <QRegularExpression>

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <limits>

namespace zorv::pilot {
namespace {

// A plain scalar typed as YAML's core schema does; quoted scalars stay texts.
Json yamlScalar(const YAML::Node &node) {
    const std::string &text = node.Scalar();
    if (node.Tag() == "!" || node.Tag() == "tag:yaml.org,2002:str")
        return Json(text);
    static const QRegularExpression integer(QStringLiteral("^[-+]?[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^0x[0-9a-fA-F]+$"));
    static const QRegularExpression floating(QStringLiteral("^[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?$"));
    const QString q = QString::fromStdString(text);
    if (q.isEmpty() || q == QLatin1String("~") || q == QLatin1String("null") || q == QLatin1String("Null") ||
        q == QLatin1String("NULL"))
        return Json(nullptr);
    if (q == QLatin1String("true") || q == QLatin1String("True") || q == QLatin1String("TRUE"))
        return Json(true);
    if (q == QLatin1String("false") || q == QLatin1String("False") || q == QLatin1String("FALSE"))
        return Json(false);
    bool ok = false;
    // An integer too large for 64 bits falls through to the floating pattern, which matches plain
    // digits too: 9223372036854775808 becomes a double near 9.22e18. An overlong hex number has no
    // such second match and stays text.
    if (integer.match(q).hasMatch()) {
        const qlonglong value = q.toLongLong(&ok);
        if (ok)
            return Json(std::int64_t(value));
    }
    if (hex.match(q).hasMatch()) {
        const qlonglong value = q.mid(2).toLongLong(&ok, 16);
        if (ok)
            return Json(std::int64_t(value));
    }
    if (floating.match(q).hasMatch()) {
        const double value = q.toDouble(&ok);
        // 1e999 matches the pattern but overflows, so it stays text.
        if (ok && std::isfinite(value))
            return Json(value);
    }
    return Json(text);
}

Json yamlToJson(const YAML::Node &node, int depth, int &nodes) {
    // Counted at each visit, so a subtree reached through ten aliases costs its nodes ten times.
    if (++nodes > SkillMdParser::kMaxNodes)
        throw std::runtime_error("YAML 解析失败: too many nodes");
    if (depth > SkillMdParser::kMaxDepth)
        throw std::runtime_error("YAML 解析失败: nested too deeply");
    switch (node.Type()) {
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
        return Json(nullptr);
    case YAML::NodeType::Scalar:
        return yamlScalar(node);
    case YAML::NodeType::Sequence: {
        Json list = Json::array();
        for (const YAML::Node &item : node)
            list.push_back(yamlToJson(item, depth + 1, nodes));
        return list;
    }
    case YAML::NodeType::Map: {
        Json map = Json::object();
        for (const auto &entry : node) {
            // Json keys are strings, so the key 1 becomes "1", and a list or map used as a key is
            // dumped to its YAML text. A key met twice keeps the later value.
            const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : YAML::Dump(entry.first);
            map[key] = yamlToJson(entry.second, depth + 1, nodes);
        }
        return map;
    }
    }
    return Json(nullptr);
}

} // namespace

bool SkillMdDocument::isRawMarkdown() const {
    const auto it = frontMatter.find("_raw");
    return it != frontMatter.end() && it->is_boolean() && it->get<bool>();
}

SkillMdDocument SkillMdParser::parse(const QString &source) {
    const QString text = source.trimmed();
    SkillMdDocument document;
    if (text.startsWith(QLatin1String("---"))) {
        // For "---\nname: x\n---\nbody" close is 11: the YAML is the 8 characters from 3, trimmed
        // to "name: x", and the body starts at 15, past the line break and the dashes.
        const qsizetype close = text.indexOf(QLatin1String("\n---"), 3);
        if (close >= 0) {
            const QString yaml = text.mid(3, close - 3).trimmed();
            document.body = text.mid(close + 4).trimmed();
            YAML::Node root;
            try {
                root = YAML::Load(yaml.toStdString());
            } catch (const YAML::Exception &e) {
                throw std::runtime_error(std::string("YAML 解析失败: ") + e.what());
            }
            int nodes = 0;
            // An empty block loads as a null node, and a list is no map; both give an empty
            // object.
            Json value = root.IsMap() ? yamlToJson(root, 0, nodes) : Json::object();
            document.frontMatter = value.is_object() ? std::move(value) : Json::object();
            return document;
        }
    }
    document.frontMatter = Json{{"_raw", true}};
    document.body = text;
    return document;
}

} // namespace zorv::pilot
