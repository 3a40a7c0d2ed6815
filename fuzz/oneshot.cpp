// The one-shot jobs' answers (commit message, hire designer): any output is read without
// an exception and without recursing on its depth; what is accepted is well formed.

#include "FuzzCheck.h"

#include "agent/services/CommitWriter.h"
#include "agent/services/EmployeeDesigner.h"
#include "agent/services/OneShot.h"
#include "core/text/TextUtil.h"

using namespace didid;

DIDID_FUZZ_TARGET(oneshot) {
    std::string output(fuzz::text(data, size));
    if (auto answer = oneshot::answerObject(output)) FUZZ_CHECK(answer->is_object() && !answer->empty());
    if (auto draft = CommitWriter::parse(output)) {
        FUZZ_CHECK(!draft->summary.empty());
        FUZZ_CHECK(trimmed(draft->summary) == draft->summary);
    }
    if (auto candidate = EmployeeDesigner::parse(output)) {
        FUZZ_CHECK(!candidate->name.empty());
        FUZZ_CHECK(!candidate->persona.empty());
    }
    (void)trimmed(output);
    return 0;
}
