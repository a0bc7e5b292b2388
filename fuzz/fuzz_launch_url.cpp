// Launch URLs, as a link hands them to the application: any text that reads as a URL makes a session.
//
// - The parameters never keep "username" or "password", and a credential comes only from both.
// - The session counts as a collaboration launch exactly when its parameters hold a share token.
// - The description shows neither the query nor a share token.
// - An OAuth return address moved onto the server's scheme keeps everything after the scheme.
// - The launch controller's decisions: a URL is an identity provider's return exactly when its query holds
//   "code=" and "state="; no launch mode allows what mode none or a missing parameter dictionary asks for, and only
//   the parameters a mode reads decide whether it is allowed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Orvix/SessionControl/Session.h"
#include "Orvix/Shell/OrvixURLLaunchController.h"
#include "platform/net/URL.h"

using namespace orvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto url = net::URL::parse(text);
    if (!url) return 0;
    auto session = Session::createWithURL(*url);

    const auto& parameters = session->URLParameters();
    if (parameters && (parameters->contains("username") || parameters->contains("password"))) std::abort();
    if (session->credentials() && !parameters) std::abort();
    if (session->launchedFromCollaborationURL() != (parameters && parameters->contains(SessionCollaborationTokenKey)))
        std::abort();
    if ((session->urlLaunchMode() == URLLaunchMode::collaboration) != session->launchedFromCollaborationURL())
        std::abort();
    if (session->urlLaunchMode() == URLLaunchMode::redirect) std::abort();

    const std::string description = session->description();
    if (url->query() && !url->query()->empty() && description.find("?" + *url->query()) != std::string::npos)
        std::abort();
    // The address is logged up to the share path and "***", and the description closes with its own ">": a token
    // that is a start of "***>" is found there without being shown. Anywhere else, finding it is a leak.
    if (auto token = Session::shareTokenOfPath(Session::decodedPath(*url))) {
        const std::string shown = "/zentile/share/" + *token, redacted = "/zentile/share/***>";
        const bool endsRedacted = description.ends_with(redacted);
        for (auto at = description.find(shown); at != std::string::npos; at = description.find(shown, at + 1))
            if (!(endsRedacted && at == description.size() - redacted.size() && redacted.starts_with(shown)))
                std::abort();
    }

    const auto& query = url->query();
    const bool redirect = query && query->find("code=") != std::string::npos && query->find("state=") != std::string::npos;
    if (OrvixURLLaunchController::isOAuthRedirect(*url) != redirect) std::abort();
    const URLLaunchMode mode = session->urlLaunchMode();
    const bool valid = OrvixURLLaunchController::areLaunchParametersValid(mode, parameters);
    if (valid && (mode == URLLaunchMode::none || !parameters)) std::abort();
    if (parameters) {
        static const char* const read[] = {"StudyInstanceUID", "FolderUUID", "PatientID", "PatientName",
                                           "ReferringPhysician", "StudyDate", "StudyDescription", "AccessionNumber"};
        base::Dictionary onlyRead;
        for (const char* key : read)
            if (const base::Value* value = parameters->find(key)) onlyRead.set(key, *value);
        if (OrvixURLLaunchController::areLaunchParametersValid(mode, onlyRead) != valid) std::abort();
        // The same keys with empty values allow nothing.
        base::Dictionary emptied;
        for (const auto& entry : onlyRead) emptied.set(entry.first, "");
        if (OrvixURLLaunchController::areLaunchParametersValid(mode, emptied)) std::abort();
    }

    const std::string& absolute = url->absoluteString();
    auto moved = net::URL::parse("http" + absolute.substr(absolute.find(':')));
    if (moved && moved->query().value_or("") != url->query().value_or("")) std::abort();
    return 0;
}
