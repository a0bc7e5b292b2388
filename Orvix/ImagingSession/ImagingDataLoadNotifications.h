#pragma once

namespace orvix {
// What the imaging session (and the viewer, for the non-DICOM content it shows) posts as it loads a study's data,
// on the main thread, for whoever keeps a study list in step (the study browser's data controller):
// - ImagingDataLoadStartedNotification: userInfo is the load-parameter dictionary ("StudyInstanceUID",
//   "DicomRepository", "PatientID", "AccessionNumber", ...).
// - ImagingDataLoadCompleteNotification: the load task as object, its parameter dictionary as userInfo.
// - ClientDataLoadStartedNotification: userInfo is the client-data dictionary ("StudyInstanceUID" the folder UUID,
//   "DicomRepository" the repository).
// - ClientDataLoadCompleteNotification: the NonDicomInstance that was shown as object; keyed by its repository and
//   folder UUID.
// The load parameters are a dictionary, a value, so they travel as userInfo.

inline constexpr const char* ImagingDataLoadStartedNotification = "com.tovanelabs.orvix.ImagingDataLoadStarted";
inline constexpr const char* ImagingDataLoadCompleteNotification = "com.tovanelabs.orvix.ImagingDataLoadComplete";
inline constexpr const char* ClientDataLoadStartedNotification = "com.tovanelabs.orvix.ClientDataLoadStarted";
inline constexpr const char* ClientDataLoadCompleteNotification = "com.tovanelabs.orvix.ClientDataLoadComplete";

}  // namespace orvix
