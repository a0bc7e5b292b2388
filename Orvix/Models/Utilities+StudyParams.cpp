// Utilities: the identity key of a study named by its parameters, which the model's exam grouping defines.
#include "Orvix/Configuration/Utilities.h"
#include "Orvix/Models/StudyExamGroupingUtil.h"

namespace orvix {

using namespace zentile;

std::string Utilities::identifierForStudyParams(const base::Dictionary& params) {
    return StudyExamGroupingUtil::hashedKeyUidForParams(params);
}

}  // namespace orvix
