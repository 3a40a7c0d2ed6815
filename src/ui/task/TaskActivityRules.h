#pragma once

// How one activity row of a task reads: the actor's name, the verb phrase derived from the
// row's kind and body alone (so every writer of rows is read by the same rules), and the
// body shown under the sentence. Pure.

#include "core/model/TaskActivity.h"

#include <QString>

namespace didid::TaskActivityRules {

// The first letter lowered when the text starts with a capital followed by a small letter
// ("Assigned to …"); every other text as it is. Letters are whole user-perceived characters.
QString lowerFirst(const QString& text);
// The verb phrase after the actor's name ("moved this to Done", "approved", …), as Markdown.
QString what(TaskActivityKind kind, const QString& body);
// A review's body without its verdict prefix.
QString reviewBody(const QString& body);
// Whether the body shows below the sentence (comments, reviews, deliverables with text).
bool showsBody(TaskActivityKind kind, const QString& body);
// The body as shown below the sentence.
QString shownBody(TaskActivityKind kind, const QString& body);
// The actor's name: "You", "Didid", or the employee's name as the directory gives it.
QString actorName(ActorKind kind, const QString& employeeName);

} // namespace didid::TaskActivityRules
