#pragma once

#include "Xml.h"

#include <string>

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

// The markup container of a view, "/Zentile/Collaboration/Views/E/Sessions", that the server makes when the view
// is first connected, so that the participants only ever add their own entries below it (two participants that
// made the container each would replace each other's). Answers the script that inserts it, or no document when it
// is there already or the view's name is not a plain element name (then the participants make it themselves).
xml::Doc viewMarkupContainer(const xmlNode* stateRoot, const std::string& viewName);

} // namespace refserver
