#pragma once
// The application state and diff scripts as the state log shows them: a copy in which tokens, share addresses'
// tokens and patient data read "***", everything else as it was. Hidden, wherever they stand (element texts and
// attribute values alike):
//   - tokens: "DataAccessToken", "CollaborationToken", "AuthenticationToken", "AccessToken";
//   - share addresses ("ShareURL"): kept as the log keeps session addresses, the share's identifier (the segment
//     after the last '/') hidden, and no query;
//   - patient data: "PatientID", "PatientName", "PatientsName", "PatientBirthDate", "PatientsBirthDate", and the
//     "ID", "Name" and "BirthDate" of a "Patient" (the study manager's "/StudyManager/PatientList/Patient").
// In a diff script an entry's "Value" stands for the node its "Path" names, so the names apply through the path.
// Stateless; the originals are never changed.
#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

namespace ZTStateDumpRedaction {

inline constexpr const char* kHidden = "***";

ZTXmlElement::Ref redactedState(const ZTXmlElement::Ref& state);
ZTXmlElement::Ref redactedDiffScript(const ZTXmlElement::Ref& script);

}  // namespace ZTStateDumpRedaction

}  // namespace zentile
