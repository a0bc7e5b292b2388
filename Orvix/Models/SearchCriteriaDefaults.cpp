/*
 * Builds the search panel's starting values and lets a server answer replace the two rules on
 * searches without criteria. The object passes itself to the shared operation service as
 * requester, and processOperationResult writes the rules from the answer's dictionary; the date
 * span and the modality preset are left alone.
 */
#include "Orvix/Models/SearchCriteriaDefaults.h"

#include "Orvix/Models/ModalityUtilities.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/OperationRequests/OrvixOperationRequests.h"

namespace orvix {

SearchCriteriaDefaults::Ref SearchCriteriaDefaults::create() {
    Ref defaults(new SearchCriteriaDefaults);
    defaults->_modalitiesInStudy = ModalityUtilities::anyModalityString();
    return defaults;
}

void SearchCriteriaDefaults::getUnboundedSearchFromServer() {
    // shared_from_this() needs an object already owned by a shared_ptr, which create() provides;
    // the cast gives the pointer this class's own type for the requester argument.
    auto self = std::dynamic_pointer_cast<SearchCriteriaDefaults>(shared_from_this());
    OrvixOperationRequests::shared()->performOperationWithParams(
        {{OperationTypeKey, static_cast<std::uint64_t>(OrvixOperation::SearchCriteria)}}, self);
}

void SearchCriteriaDefaults::processOperationResult(const base::Dictionary& result) {
    _allowUnboundedSearch = result[AllowUnboundedSearchKey].boolValue(false);
    _warnOnUnboundedSearch = result[WarnOnUnboundedSearchKey].boolValue(false);
}

std::string SearchCriteriaDefaults::description() const {
    return "<SearchCriteriaDefaults dateSpan: " + std::to_string(_mobileDefaultDateSpanSelectedIndex) +
           " modalitiesInStudy: " + _modalitiesInStudy + " allowUnboundedSearch: " +
           (_allowUnboundedSearch ? "YES" : "NO") + " warnOnUnboundedSearch: " + (_warnOnUnboundedSearch ? "YES" : "NO") +
           ">";
}

}  // namespace orvix
