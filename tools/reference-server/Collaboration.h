#pragma once

#include "StateTree.h"
#include "Xml.h"

#include <string>
#include <vector>

namespace refserver {

// Rights in the collaboration subtree "/Zentile/Collaboration" of a session's state, for the changes a client
// sends: a participant changes its own entries freely ("Sessions/SessionId-S" and its markup under
// "Views/E/Sessions/SessionId-S"). Another participant's entries are changed only by the owner, and only so: its
// "UserInfo" and "MarkupVisible", and the removal of its markup. Everything outside the collaboration subtree,
// and the views' "UpdateFlag", is anyone's.
//
// Judges each "Diff" of the script in order, by what applying it would change in the other participants'
// entries (so an entry at an ancestor that would replace or remove them counts as a write to them). Answers the
// script of the admitted entries, or no document when the script does not touch the collaboration subtree (then
// it applies as it is). A refused entry is neither applied nor relayed; it is logged on stderr.
xml::Doc admitParticipantChanges(const xmlNode* stateRoot, const xmlNode* diffScript, const std::string& ownSessionId,
                                 bool isOwner, int connectionNumber);

// The markup containers of views, "/Zentile/Collaboration/Views/E/Sessions", that the server makes once a view
// is shared by more than one participant, so that the participants only ever add their own entries below them
// (two participants that each made the container would replace each other's). Adds to the script the insertion of
// each one that is missing, for the views whose names are plain element names (the participants make the others
// themselves).
void addViewMarkupContainers(const xmlNode* stateRoot, const std::vector<std::string>& viewNames,
                             DiffScriptBuilder& diff);

} // namespace refserver
