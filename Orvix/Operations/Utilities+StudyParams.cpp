// Utilities: the identity key of a study named by its parameters, which the model's exam grouping defines; defined
// here, where the operations and the study browser above them key what they load by it.
#include "Orvix/Configuration/Utilities.h"
#include "Orvix/Models/StudyExamGroupingUtil.h"

namespace orvix {

using namespace zentile;

std::string Utilities::identifierForStudyParams(const base::Dictionary& params) {
    return StudyExamGroupingUtil::hashedKeyUidForParams(params);
}

}  // namespace orvix
