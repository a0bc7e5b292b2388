/*
 * Turns a dictated report into the dictionary that is posted and into a log line that gives only
 * sizes. Both reach the study through its weak pointer, so a report whose study is gone still
 * gives its own texts.
 */
#include "Orvix/Dictation/DictationReport.h"

#include "Orvix/Models/Study.h"

namespace orvix {

std::shared_ptr<DictationReport> DictationReport::create() {
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<DictationReport>(new DictationReport());
}

base::Dictionary DictationReport::dictionaryRepresentation() const {
    base::Dictionary dictionary;
    auto add = [&dictionary](const char* key, const std::optional<std::string>& value) {
        if (value) dictionary.set(key, *value);
    };
    // The locked pointer keeps the study alive until all its fields are read.
    if (auto study = _study.lock()) {
        if (study->studyDescription()) dictionary.set("ReportTitle", "Report");
        add("StudyInstanceUID", study->studyInstanceUID());
        add("ReferringPhysiciansName", study->referringPhysiciansName());
        add("PatientName", study->patientName());
        add("PatientID", study->patientID());
        add("PatientBirthDate", study->patientBirthDate());
        add("PatientSex", study->patientSex());
        add("StudyDate", study->studyDate());
        add("StudyTime", study->studyTime());
    }
    add("ClinicalHistory", _clinicalHistory);
    add("Findings", _findings);
    add("Impressions", _impressions);
    return dictionary;
}

// Says what the report holds, never its texts or the patient's data (this reaches logs).
std::string DictationReport::description() const {
    auto length = [](const std::optional<std::string>& text) {
        // The size is in bytes: "é" in UTF-8 counts as 2. An unset text reads "null" and an empty
        // one "0".
        return text ? std::to_string(text->size()) : std::string("null");
    };
    return "<DictationReport study: " + std::string(_study.lock() ? "yes" : "no") +
           ", clinical history: " + length(_clinicalHistory) + ", findings: " + length(_findings) +
           ", impressions: " + length(_impressions) + ">";
}

}  // namespace orvix
