#pragma once
// What the search panel starts from: the date span selected first, the modality preset, and the server's rules on
// searches without any criterion (whether one may run, and whether the user is warned first). Until the server
// answers (the search criteria operation), unbounded searches are allowed with a warning; each answer overwrites both
// rules, and a rule the answer lacks reads as off. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Object.h"

namespace orvix {

inline constexpr const char* AllowUnboundedSearchKey = "AllowUnboundedSearch";
inline constexpr const char* WarnOnUnboundedSearchKey = "WarnOnUnboundedSearch";

class SearchCriteriaDefaults : public base::Object, public OrvixOperationServiceClientProtocol {
public:
    using Ref = std::shared_ptr<SearchCriteriaDefaults>;

    // init: span index 0, the preset for any modality, unbounded searches allowed with a warning.
    static Ref create();

    // Asks the shared operation service for the search criteria operation with this object as requester.
    void getUnboundedSearchFromServer();
    void processOperationResult(const base::Dictionary& result) override;

    std::uint64_t mobileDefaultDateSpanSelectedIndex() const { return _mobileDefaultDateSpanSelectedIndex; }
    void setMobileDefaultDateSpanSelectedIndex(std::uint64_t index) { _mobileDefaultDateSpanSelectedIndex = index; }
    const std::string& modalitiesInStudy() const { return _modalitiesInStudy; }
    void setModalitiesInStudy(std::string modality) { _modalitiesInStudy = std::move(modality); }
    bool allowUnboundedSearch() const { return _allowUnboundedSearch; }
    void setAllowUnboundedSearch(bool allow) { _allowUnboundedSearch = allow; }
    bool warnOnUnboundedSearch() const { return _warnOnUnboundedSearch; }
    void setWarnOnUnboundedSearch(bool warn) { _warnOnUnboundedSearch = warn; }

    std::string description() const override;

private:
    SearchCriteriaDefaults() = default;

    std::uint64_t _mobileDefaultDateSpanSelectedIndex = 0;
    std::string _modalitiesInStudy;
    bool _allowUnboundedSearch = true;
    bool _warnOnUnboundedSearch = true;
};

}  // namespace orvix
