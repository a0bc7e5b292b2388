#pragma once
// The link a host sends to participants, made from the share address that the server-side application hands
// back for a running collaboration. Two forms, as the server's protocol allows:
// - simplified (protocol 3.0 and newer): the origin of the share address without its "/zentile" path, "/launch",
//   and the query "action=joincollaboration", "CollaborationToken" (the token after "/share/") and an empty
//   "share_password", after any parameters the share address carried itself;
// - legacy: the share address with the application's path name put before "/share/", its own parameters and an
//   empty "share_password".
// The query is written with the strict query encoding, so nothing in the share address can add or split a
// parameter of the link. Pure functions; any thread.
#include <optional>
#include <string>

namespace orvix {

// The link, or none when the address holds no "/share/".
std::optional<std::string> collaborationLinkFromShareAddress(const std::string& shareAddress, bool simplified);

}  // namespace orvix
