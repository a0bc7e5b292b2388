#pragma once
// Loads a server's study-browser configuration document (the study browser operation) into one
// StudyBrowserConfiguration, answered as {"StudyBrowserDefaults": {"Status": 0, "StudyBrowserConfiguration": the
// configuration}}, or {"StudyBrowserDefaults": {"Status": 1}} when the request failed (no answer, or a status outside
// 200-299).
//
// Every successful answer gives a configuration: without a body, one holding only fresh search-criteria
// defaults; with a body that is not a "Configuration" document, an empty one; otherwise the document as read,
// in this order: the configured features (dictation, image exchange, search fields), the restricted launch mode,
// the supported modalities (only "Modality" children with both "Name" and "DefaultVisibility", shown by default
// only for exactly "True"), the search-criteria defaults (the modality preset matched against the supported
// modalities, which become the default options when the document names none), and the logout timer in seconds
// (not a number when the document gives no usable number of minutes).
//
// Main thread; see OrvixListOperation for the frame.
#include <memory>
#include <optional>

#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/Operations/OrvixListOperation.h"

namespace orvix {

inline constexpr const char* StudyBrowserDefaultsResultKey = "StudyBrowserDefaults";
inline constexpr const char* StudyBrowserConfigurationKey = "StudyBrowserConfiguration";

class TreeNode;

class LoadStudyBrowserOperation : public OrvixListOperation {
public:
    using Ref = std::shared_ptr<LoadStudyBrowserOperation>;

    // initWithBaseURL:operationRequester: the document's address is joined to the base URL here.
    static Ref create(const std::optional<net::URL>& baseURL,
                      std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester);

    void getStudyBrowserXml() { sendRequest(); }
    // processResponseDataWithData:
    void processResponseData(const base::Data* body) override;
    std::string resultKey() const override { return StudyBrowserDefaultsResultKey; }

    const StudyBrowserConfiguration::Ref& studyBrowserConfiguration() const { return _studyBrowserConfiguration; }
    const base::Dictionary& studyBrowserDefaults() const { return result(); }

private:
    using OrvixListOperation::OrvixListOperation;
    const char* operationName() const override { return "Study browser configuration"; }
    void readConfiguration(const std::shared_ptr<TreeNode>& configuration);

    StudyBrowserConfiguration::Ref _studyBrowserConfiguration = StudyBrowserConfiguration::create();
};

}  // namespace orvix
