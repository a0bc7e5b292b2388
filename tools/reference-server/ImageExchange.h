#pragma once
#include <httplib.h>

#include <optional>
#include <string>

namespace refserver {

// The image exchange of the application's HTTP interface (README.md): the built-in list of actions, the answer to
// "GET /zentile/imageexchange/ID?..." (a bare JSON string: the address of this server's own exchange page for the
// action and the query's study) and that page, "GET /exchange/ID?study=UID", which needs no sign-in because the
// desktop's browser opens it. The list and the address answer are scripted by SearchConfigurationInterface.
// Stateless; any thread.

// The first `count` (1 to 5) built-in actions as the configuration's JSON array.
std::string imageExchangeActionsDocument(int count);

// The answer to the address request of the action `id` under the actions document in force: a JSON string, or
// none when the document lists no action of that id.
std::optional<std::string> imageExchangeAddressAnswer(const std::string& actionsDocument, const std::string& id,
                                                      const httplib::Request& req);

// Installs the exchange page.
void installImageExchangePages(httplib::Server& http);

} // namespace refserver
