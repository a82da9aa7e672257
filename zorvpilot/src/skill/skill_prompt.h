#pragma once
// What folder tools and config tools share: the prompt with its "{{name}}"
// placeholders filled, and the input schema made from a definition's parameters.
#include "zorvline_shared/json.h"

#include <QString>

namespace zorv::pilot {

// Every "{{" + argument name + "}}" replaced by the argument's text, in the order of
// the argument map; texts as they are, numbers, booleans and null plainly ("null"),
// lists and maps as compact JSON. Placeholders without an argument stay.
QString fillSkillPrompt(QString prompt, const Json &arguments);

// Empty parameters: {"type": "object", "properties": {}}; with a "type" entry that has
// a value: the parameters as they are; otherwise "type": "object" first, then the rest.
Json skillInputSchema(const Json &parameters);

} // namespace zorv::pilot
