#pragma once
// The page helper's side of HelperProcessBudget: the program platform-page-trial reads pages from its socket, tries
// each in itself (HTMLDocument::tryHere) and answers what it cost in processor time and memory. Its first answer,
// once its libraries and fonts are loaded, says it is ready; what it costs to get there is no page's.
namespace ui {

// Serves pages on the socket until the other end closes it; the process then ends. Never returns.
[[noreturn]] void servePageTrials(int socket);

}  // namespace ui
