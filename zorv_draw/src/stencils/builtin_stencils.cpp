/*
 * Loads the stencils bundled as XML resources and registers them with the shape registry under
 * their names and aliases. The generic stencils are parsed once into a table, while the other four
 * libraries are held as one XML text per shape plus a hash of aliases, and become definitions when
 * registerAll hands them to StencilLibraryRegistry. Both sets are local statics built at first
 * use. A missing or malformed resource throws StencilFormatError from that first use, and the next
 * call then tries to build the set again.
 */
#include "zorv_draw/stencils/builtin_stencils.h"

#include "zorv_draw/elements/shape_definition.h"
#include "zorv_draw/stencils/stencil_parser.h"
#include "zorv_draw/stencils/stencil_renderer.h"

#include <QFile>

#include <pugixml.hpp>

#include <sstream>

namespace zorv::draw {

namespace {

// The texts of the "shape" elements of one resource file, each a document of its own.
QList<QByteArray> shapeTextsOf(const QString &resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw StencilFormatError("Stencil library missing: " + resource.toStdString());
    const QByteArray data = file.readAll();
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(data.constData(), std::size_t(data.size()));
    if (!result)
        throw StencilFormatError("Stencil library " + resource.toStdString() + " is malformed: " + result.description());
    QList<QByteArray> texts;
    for (const pugi::xml_node &shape : doc.document_element().children("shape")) {
        // Raw format adds no indentation or line breaks. The stream receives UTF-8, which is the
        // encoding StencilParser reads.
        std::ostringstream out;
        shape.print(out, "", pugi::format_raw);
        texts.append(QByteArray::fromStdString(out.str()));
    }
    return texts;
}

QString joinedLower(const QStringList &words, QChar separator) {
    QStringList lower;
    for (const QString &w : words)
        lower.append(w.toLower());
    return lower.join(separator);
}

// "jumpInArrow1" becomes "jump_in_arrow_1" here and "jump-in-arrow-1" in kebabForm.
QString snakeForm(const QString &name) { return joinedLower(BuiltinStencils::camelWords(name), u'_'); }
QString kebabForm(const QString &name) { return joinedLower(BuiltinStencils::camelWords(name), u'-'); }

QString titleForm(const QString &name) {
    QStringList words = BuiltinStencils::camelWords(name);
    // w[0] needs a non-empty word, which camelWords guarantees.
    for (QString &w : words)
        w[0] = w[0].toUpper();
    return words.join(u' ');
}

// Each text once, in order.
QStringList distinct(const QStringList &texts) {
    QStringList out;
    for (const QString &t : texts) {
        if (!out.contains(t))
            out.append(t);
    }
    return out;
}

QStringList flowchartAliases(const QString &n) {
    const QString p = QStringLiteral("mxgraph.flowchart.");
    return {p + n, p + snakeForm(n), p + kebabForm(n), QStringLiteral("stencil.") + n};
}

QStringList basicAliases(const QString &n) {
    const QString p = QStringLiteral("mxgraph.basic.");
    // A one-word name has equal plain, snake and kebab forms: "star" leaves the single
    // "mxgraph.basic.star", and the bare "star" is added below.
    QStringList aliases = distinct({p + n, p + snakeForm(n), p + kebabForm(n)});
    static const QStringList plainWords = {QStringLiteral("cross"), QStringLiteral("document"), QStringLiteral("star"),
                                           QStringLiteral("trapezoid")};
    if (plainWords.contains(n))
        aliases.append(n);
    return aliases;
}

QStringList arrowsAliases(const QString &n) {
    // Titles that titleForm cannot derive, because they hold a hyphen or a small "and": it would
    // turn "jumpInArrow1" into "Jump In Arrow 1".
    static const QHash<QString, QString> titles = {
        {QStringLiteral("jumpInArrow1"), QStringLiteral("Jump-in Arrow 1")},
        {QStringLiteral("jumpInArrow2"), QStringLiteral("Jump-in Arrow 2")},
        {QStringLiteral("leftAndUpArrow"), QStringLiteral("Left and Up Arrow")},
        {QStringLiteral("notchedSignalInArrow"), QStringLiteral("Notched Signal-in Arrow")},
        {QStringLiteral("signalInArrow"), QStringLiteral("Signal-in Arrow")},
    };
    const QString p = QStringLiteral("mxgraph.arrows.");
    return {p + n, p + snakeForm(n), p + kebabForm(n), p + titles.value(n, titleForm(n))};
}

// The camel base of a bpmn name: variants of a task or gateway go first ("userTask"),
// data object variants become "dataInput" and "dataOutput", the others join their two
// parts with a capital ("startEventTimer").
QString bpmnBase(const QString &n) {
    // Splits at the first dot only. "task.user" gives "userTask", "dataObject.input" gives
    // "dataInput" and "startEvent.timer" gives "startEventTimer"; a name without a dot is returned
    // as it is.
    const qsizetype dot = n.indexOf(u'.');
    if (dot < 0)
        return n;
    const QString kind = n.left(dot);
    QString variant = n.mid(dot + 1);
    const auto capitalised = [](QString s) {
        // A name that ends in its dot leaves an empty variant, which has no first character to
        // change.
        if (!s.isEmpty())
            s[0] = s[0].toUpper();
        return s;
    };
    if (kind == QLatin1String("task") || kind == QLatin1String("gateway"))
        return variant + capitalised(kind);
    if (kind == QLatin1String("dataObject"))
        return QStringLiteral("data") + capitalised(variant);
    return kind + capitalised(variant);
}

QStringList bpmnAliases(const QString &n) {
    const QString p = QStringLiteral("mxgraph.bpmn.");
    // The plain task has a second name of its own, "activity". Variants such as "task.user" do not
    // match here and go on to the general rule.
    if (n == QLatin1String("task"))
        return {p + QStringLiteral("task"), p + QStringLiteral("activity")};
    const QString base = bpmnBase(n);
    QStringList aliases = distinct({p + base, p + snakeForm(base), p + kebabForm(base)});
    // Compares the full name, so a variant such as "startEvent.timer" does not get this alias.
    if (n == QLatin1String("startEvent"))
        aliases.append(QStringLiteral("shape=startEvent"));
    return aliases;
}

// The stencil's name from its text, without parsing the whole stencil.
QString stencilNameOf(const QByteArray &text) {
    // The XML is loaded but no commands are built from it. The load result is not checked: a
    // failed load leaves an empty name, which matches no library prefix and so gets no aliases.
    pugi::xml_document doc;
    doc.load_buffer(text.constData(), std::size_t(text.size()));
    return QString::fromUtf8(doc.document_element().attribute("name").value());
}

// The aliases are keyed by the full name, as registerXmlDefinitions looks them up, while
// aliasesFor gets the part after the prefix: "flowchart.document" is passed as "document". A
// stencil without the prefix stays in xmlTexts and is registered without aliases.
StencilLibrary libraryFrom(const QString &name, QStringList (*aliasesFor)(const QString &)) {
    StencilLibrary library;
    library.name = name;
    library.xmlTexts = shapeTextsOf(QStringLiteral(":/zorv_draw/stencils/%1.xml").arg(name));
    const QString prefix = name + u'.';
    for (const QByteArray &text : library.xmlTexts) {
        const QString stencil = stencilNameOf(text);
        if (stencil.startsWith(prefix))
            library.aliases.insert(stencil, aliasesFor(stencil.mid(prefix.size())));
    }
    return library;
}

// The list keeps the file's order. If a name repeats, byName holds the later definition while the
// list holds both.
struct GenericTable {
    QList<StencilDefinitionPtr> list;
    QHash<QString, StencilDefinitionPtr> byName;
};

const GenericTable &genericTable() {
    static const GenericTable table = [] {
        GenericTable t;
        for (const QByteArray &text : shapeTextsOf(QStringLiteral(":/zorv_draw/stencils/generic.xml"))) {
            StencilDefinitionPtr d = StencilParser::parse(text);
            // Must come before the append, which moves d away and leaves nothing to read the name
            // from.
            t.byName.insert(d->name, d);
            t.list.append(std::move(d));
        }
        return t;
    }();
    return table;
}

} // namespace

// Starts a new word at each capital and wherever digits begin or end: "jumpInArrow12" gives
// "jump", "In", "Arrow", "12". Capitals in a row are split one by one, so "ABc" gives "A" and
// "Bc". An empty name gives no words.
QStringList BuiltinStencils::camelWords(const QString &name) {
    QStringList words;
    QString current;
    const auto push = [&] {
        if (!current.isEmpty())
            words.append(current);
        current.clear();
    };
    for (const QChar ch : name) {
        const bool digit = ch.isDigit();
        // False while current is empty, so a leading digit calls push with nothing collected; push
        // skips that, and no empty word arises.
        const bool inDigits = !current.isEmpty() && current.back().isDigit();
        if (digit != inDigits || (!digit && ch.isUpper()))
            push();
        current.append(ch);
    }
    push();
    return words;
}

QList<StencilDefinitionPtr> BuiltinStencils::definitions() { return genericTable().list; }

// An unknown name gives a null pointer, the default value of the hash.
StencilDefinitionPtr BuiltinStencils::definitionFor(const QString &name) { return genericTable().byName.value(name); }

const QList<StencilLibrary> &BuiltinStencils::libraries() {
    static const QList<StencilLibrary> all = {
        libraryFrom(QStringLiteral("flowchart"), flowchartAliases),
        libraryFrom(QStringLiteral("basic"), basicAliases),
        libraryFrom(QStringLiteral("arrows"), arrowsAliases),
        libraryFrom(QStringLiteral("bpmn"), bpmnAliases),
    };
    return all;
}

// Registers the generic definitions first, each with "stencil." and its name as the one alias,
// then the libraries in their listed order.
void BuiltinStencils::registerAll() {
    for (const StencilDefinitionPtr &d : definitions())
        ShapeDefinitionRegistry::registerDefinition(StencilRenderer::shapeDefinitionFor(d), {QStringLiteral("stencil.") + d->name});
    for (const StencilLibrary &library : libraries())
        StencilLibraryRegistry::registerXmlDefinitions(library.xmlTexts, library.aliases);
}

// Parses and registers one text at a time, so when a text is malformed the exception leaves the
// earlier ones registered. A stencil without an entry in aliases gets an empty list.
void StencilLibraryRegistry::registerXmlDefinitions(const QList<QByteArray> &xmlTexts, const QHash<QString, QStringList> &aliases) {
    for (const QByteArray &text : xmlTexts) {
        const StencilDefinitionPtr stencil = StencilParser::parse(text);
        ShapeDefinitionRegistry::registerDefinition(StencilRenderer::shapeDefinitionFor(stencil), aliases.value(stencil->name));
    }
}

} // namespace zorv::draw
