#pragma once
// A dictated report: the three free-text sections and the study it is about (held weakly), and its JSON form for
// posting. A key of the JSON form is there only for a value that is not null; an empty text goes out as an empty
// string. The study's values go out exactly as the server listed them. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

class Study;

class DictationReport : public base::Object {
public:
    static std::shared_ptr<DictationReport> create();

    std::shared_ptr<Study> study() const { return _study.lock(); }
    void setStudy(const std::shared_ptr<Study>& study) { _study = study; }
    const std::optional<std::string>& clinicalHistory() const { return _clinicalHistory; }
    void setClinicalHistory(std::optional<std::string> text) { _clinicalHistory = std::move(text); }
    const std::optional<std::string>& findings() const { return _findings; }
    void setFindings(std::optional<std::string> text) { _findings = std::move(text); }
    const std::optional<std::string>& impressions() const { return _impressions; }
    void setImpressions(std::optional<std::string> text) { _impressions = std::move(text); }

    // Texts under text keys: "ReportTitle" ("Report", when the study's description is not null), the study's
    // identity and patient fields, then "ClinicalHistory", "Findings" and "Impressions".
    base::Dictionary dictionaryRepresentation() const;

    std::string description() const override;

private:
    DictationReport() = default;

    std::weak_ptr<Study> _study;
    std::optional<std::string> _clinicalHistory;
    std::optional<std::string> _findings;
    std::optional<std::string> _impressions;
};

}  // namespace orvix
