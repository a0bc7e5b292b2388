/*
 * Turns a share address into a participant link by cutting it at the first "/share/", lifting its
 * query into a dictionary, adding the link's own parameters and encoding everything again. The
 * simplified flag picks which form is built.
 */
#include "Orvix/Sharing/CollaborationShareLink.h"

#include "Orvix/Configuration/Utilities.h"
#include "Orvix/URLs/QueryParameters.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr std::string_view kSharePath = "/share/";
constexpr std::string_view kFrameworkPath = "/zentile";

std::string removingEvery(std::string text, std::string_view part) {
    // The search resumes where the text was cut, so back-to-back occurrences go too. The part must
    // not be empty, or the loop would not end.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}

// Splits "rest?query" into rest and the decoded query; no "?" leaves the rest whole and no parameters.
base::Dictionary splitQuery(std::string& rest) {
    const auto question = rest.find('?');
    if (question == std::string::npos) return {};
    base::Dictionary parameters = tovDecodeURLParameters(rest.substr(question + 1));
    rest.erase(question);
    return parameters;
}

}  // namespace

std::optional<std::string> collaborationLinkFromShareAddress(const std::string& shareAddress, bool simplified) {
    const auto at = shareAddress.find(kSharePath);
    if (at == std::string::npos) return std::nullopt;
    if (simplified) {
        const std::string base = removingEvery(shareAddress.substr(0, at), kFrameworkPath);
        std::string token = removingEvery(shareAddress.substr(at), kSharePath);
        // This shortens token to the text before "?", so it has to run before token is stored as a
        // parameter.
        base::Dictionary parameters = splitQuery(token);
        parameters.set("action", "joincollaboration");
        parameters.set("CollaborationToken", token);
        parameters.set("share_password", "");
        return base + "/launch" + tovEncodeURLParameters(parameters);
    }
    std::string rest = shareAddress.substr(at);
    base::Dictionary parameters = splitQuery(rest);
    parameters.set("share_password", "");
    return shareAddress.substr(0, at) + "/" + Utilities::getURLPathName() + rest + tovEncodeURLParameters(parameters);
}

}  // namespace orvix
