// Utilities: the identity key of a study named by its parameters, which the model's exam grouping defines.
#include "Configuration/Utilities.h"
#include "Models/StudyExamGroupingUtil.h"

std::string Utilities::identifierForStudyParams(const base::Dictionary& params) {
    return StudyExamGroupingUtil::hashedKeyUidForParams(params);
}
