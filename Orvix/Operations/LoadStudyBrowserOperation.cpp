/*
 * Reads a server's study-browser document into one StudyBrowserConfiguration, which is created
 * with the operation and placed in the result. create fixes the request address, the base class
 * sends the request, and processResponseData chooses between fresh defaults, readConfiguration and
 * an untouched configuration. readConfiguration copies the document section by section; the
 * supported modalities must be set before the search criteria, which are matched against them.
 */
#include "Orvix/Operations/LoadStudyBrowserOperation.h"

#include <limits>

#include "Orvix/XMLReading/OrvixConfiguredFeaturesParser.h"
#include "Orvix/XMLReading/StudyBrowserDocument.h"
#include "Orvix/Models/ModalityUtilities.h"
#include "Orvix/Operations/OrvixOperationUrls.h"

namespace orvix {

namespace doc = studybrowserdocument;

namespace {

// The "Modality" children that carry both attributes, in document order.
std::optional<std::vector<ModalityOption::Ref>> supportedModalitiesOf(const TreeNode& configuration) {
    // No "SupportedModalities" element gives nullopt, while an element without usable children
    // gives an empty list. readConfiguration replaces only the first with default options.
    auto supported = doc::element(configuration, "SupportedModalities");
    if (!supported) return std::nullopt;
    std::vector<ModalityOption::Ref> options;
    for (const auto& child : supported->allChildren("Modality")) {
        const TreeNode::Attributes* attributes = child->attributes();
        if (!attributes) continue;
        auto name = attributes->find("Name");
        auto visibility = attributes->find("DefaultVisibility");
        if (name == attributes->end() || visibility == attributes->end()) continue;
        options.push_back(ModalityOption::create(name->second, visibility->second == "True"));
    }
    return options;
}

}  // namespace

LoadStudyBrowserOperation::Ref LoadStudyBrowserOperation::create(
    const std::optional<net::URL>& baseURL, std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester) {
    return Ref(new LoadStudyBrowserOperation(OrvixOperationUrls(OrvixOperationUrls::StudyBrowser).url(baseURL), {},
                                             std::move(operationRequester)));
}

void LoadStudyBrowserOperation::processResponseData(const base::Data* body) {
    if (!body || body->empty()) {
        _studyBrowserConfiguration->setSearchCriteriaDefaults(SearchCriteriaDefaults::create());
    } else if (auto configuration = doc::configurationElement(body)) {
        // When the body holds no configuration element, neither branch runs and the configuration
        // goes out as it was created, still as a success.
        readConfiguration(configuration);
    }
    mutableResult().set(StudyBrowserConfigurationKey, _studyBrowserConfiguration);
    storeSuccess();
}

void LoadStudyBrowserOperation::readConfiguration(const std::shared_ptr<TreeNode>& configuration) {
    auto& target = *_studyBrowserConfiguration;
    auto features = OrvixConfiguredFeaturesParser::create(configuration);
    target.setDictationInformation(features->getDictationInformation());
    target.setImageExchangeServerInfo(features->getImageExchangeServerInfo());
    target.setSearchFieldsVisiblity(features->getSearchFieldsVisibilityInformation());

    target.setRestrictedURLLaunchMode(doc::isTrue(doc::text(*configuration, "URLLaunch/RestrictedLaunchMode")));
    target.setSupportedModalities(supportedModalitiesOf(*configuration));

    auto defaults = SearchCriteriaDefaults::create();
    if (auto criteria = doc::element(*configuration, "SearchCriteriaDefaults")) {
        // The setters run only for elements that are present, so an absent one keeps the value
        // that SearchCriteriaDefaults::create gave.
        if (auto allow = doc::text(*criteria, "AllowUnboundedSearch")) defaults->setAllowUnboundedSearch(doc::isTrue(allow));
        if (auto warn = doc::text(*criteria, "WarnOnUnboundedSearch")) defaults->setWarnOnUnboundedSearch(doc::isTrue(warn));
        if (auto preset = doc::text(*criteria, "ModalitiesInStudy")) {
            // The default options are filled in only when the document has a preset to match;
            // without one the supported modalities may stay nullopt. The loop below dereferences
            // them, so this has to come first.
            if (!target.supportedModalities()) target.setSupportedModalities(ModalityUtilities::defaultModalityOptions());
            // The preset counts only when a supported modality equals it regardless of case;
            // otherwise the "any" choice stands. The document's own spelling is kept: preset "ct"
            // matches option "CT" and is stored as "ct". With an empty list of modalities nothing
            // matches.
            std::string matched = ModalityUtilities::anyModalityString();
            const std::string wanted = doc::uppercased(*preset);
            for (const auto& option : *target.supportedModalities()) {
                if (option->modality() && doc::uppercased(*option->modality()) == wanted) {
                    matched = *preset;
                    break;
                }
            }
            defaults->setModalitiesInStudy(std::move(matched));
        }
    }
    target.setSearchCriteriaDefaults(std::move(defaults));

    // Not-a-number marks a missing or unusable time-out. It compares unequal to everything, itself
    // included, so readers must test for it with isnan and not with ==.
    target.setInactivityLogoutTimer(doc::minutesAsSeconds(doc::text(*configuration, "InactivityTimers/LogoutTimer"))
                                        .value_or(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace orvix
