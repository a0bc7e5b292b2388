/*
 * Decides what follows a redirect answer: deliver it, refuse it with an error, or follow it with a
 * newly built request. The platform judges the hop first, then the credential scope settles
 * whether the body and the authorization may go along.
 */
#include "Zentile/Session/ZTAcquisitionRedirect.h"

#include "Zentile/Transport/ZTAuthorizationInfo.h"
#include "Zentile/Transport/ZTHTTPRequest.h"
#include "Zentile/Utility/ZTError.h"
#include "platform/net/Redirect.h"

namespace zentile {

ZTAcquisitionRedirect::Outcome ZTAcquisitionRedirect::follow(const net::URLRequest& answered, long status,
                                                             const std::optional<std::string>& location,
                                                             ZTCredentialScope& scope,
                                                             const std::shared_ptr<ZTAuthorizationInfo>& authorization) {
    Outcome outcome;
    // The platform's rules for the hop itself; the redirect budget is the session's, so the platform's is one hop.
    net::URLRequest asked = answered;
    // Set on a copy, so the answered request keeps its own setting.
    asked.setFollowsRedirects(true);
    auto decision = net::decideRedirect(asked, status, location, 0, 1);
    if (decision.kind == net::RedirectDecision::Kind::Deliver) return outcome;
    if (decision.kind == net::RedirectDecision::Kind::Refuse) {
        outcome.kind = Outcome::Kind::Refuse;
        outcome.error = decision.error;
        return outcome;
    }

    auto next = ZTHTTPRequest::create(*decision.next.url());
    // Assigns only the base part, copying the platform's prepared request into the ZTHTTPRequest.
    // Redirect following is then turned off because it was switched on above for the decision.
    static_cast<net::URLRequest&>(*next) = decision.next;
    next->setFollowRedirects(false);
    const std::string target = next->url()->absoluteString();
    scope.noteLocation(target);
    // The hop carries credentials only where the answered request did and the scope allows them.
    const bool authorized = answered.valueForHTTPHeaderField("Authorization").has_value();
    // Removed unconditionally, then set anew only if all three conditions below hold.
    next->setValue(std::nullopt, "Authorization");
    const bool trusted = scope.allows(target);
    // A hop without a body is still followed outside the scope, but without authorization.
    if (!trusted && !next->HTTPBody().empty()) {
        outcome.kind = Outcome::Kind::Refuse;
        outcome.error = base::Error{ZTFrameworkErrorDomain, -1,
                                    "A redirect may not carry the request's body to another origin", {}};
        return outcome;
    }
    if (authorized && trusted && authorization) {
        next->setAuthorizationInfo(authorization);
        authorization->setAuthorizationHeader(*next);
    }
    outcome.kind = Outcome::Kind::Follow;
    outcome.next = std::move(next);
    return outcome;
}

}  // namespace zentile
