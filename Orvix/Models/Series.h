#pragma once
// A Study with the series fields: one series of a study, and the base of the items listed beside series
// (Instance, StructuredReport, Volume). Its identity key is computed on first read (StudyContentObjectHasher) and
// kept from then on.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Models/Study.h"
#include "Orvix/Models/StudyContentViewModelConverter.h"

namespace orvix {

class Instance;

class Series : public Study, public StudyContentViewModelConverter {
public:
    static std::shared_ptr<Series> create();

    // The kept key, computed first when it is absent or empty.
    const std::string& hashedSeriesKey() const;
    void setHashedSeriesKey(std::optional<std::string> value) { _hashedSeriesKey = std::move(value); }
    // The instance of a PDF report item: the item itself. Held weakly, since the item refers to itself.
    std::shared_ptr<Instance> PDFInstance() const { return _PDFInstance.lock(); }
    void setIsPDF(const std::shared_ptr<Instance>& instance) { _PDFInstance = instance; }
    // A series UID ending in ".studystack" is the whole study's image stack.
    const std::optional<std::string>& seriesInstanceUID() const { return _seriesInstanceUID; }
    void setSeriesInstanceUID(std::optional<std::string> value) { _seriesInstanceUID = std::move(value); }
    const std::optional<std::string>& seriesDate() const { return _seriesDate; }
    void setSeriesDate(std::optional<std::string> value) { _seriesDate = std::move(value); }
    const std::optional<std::string>& seriesTime() const { return _seriesTime; }
    void setSeriesTime(std::optional<std::string> value) { _seriesTime = std::move(value); }
    const std::optional<std::string>& seriesDateTime() const { return _seriesDateTime; }
    void setSeriesDateTime(std::optional<std::string> value) { _seriesDateTime = std::move(value); }
    const std::optional<std::string>& modality() const { return _modality; }
    void setModality(std::optional<std::string> value) { _modality = std::move(value); }
    const std::optional<std::string>& seriesDescription() const { return _seriesDescription; }
    void setSeriesDescription(std::optional<std::string> value) { _seriesDescription = std::move(value); }
    const std::optional<std::string>& institutionName() const { return _institutionName; }
    void setInstitutionName(std::optional<std::string> value) { _institutionName = std::move(value); }
    const std::optional<std::string>& performingPhysiciansName() const { return _performingPhysiciansName; }
    void setPerformingPhysiciansName(std::optional<std::string> value) { _performingPhysiciansName = std::move(value); }
    const std::optional<std::string>& numberOfSeriesRelatedInstances() const { return _numberOfSeriesRelatedInstances; }
    void setNumberOfSeriesRelatedInstances(std::optional<std::string> value) { _numberOfSeriesRelatedInstances = std::move(value); }
    const std::optional<std::string>& seriesNumber() const { return _seriesNumber; }
    void setSeriesNumber(std::optional<std::string> value) { _seriesNumber = std::move(value); }
    // Whether the series is listed; true on creation.
    bool visibleOnClient() const { return _visibleOnClient; }
    void setVisibleOnClient(bool visible) { _visibleOnClient = visible; }

    // importPropertyValuesFromStudy, then the series fields above and visibleOnClient (not the key, not the PDF
    // instance).
    void importPropertyValuesFromSeries(const Series& series);

    bool isPDF(std::shared_ptr<Instance>* instance = nullptr) const override;
    std::string getIdentifierKey() const override { return hashedSeriesKey(); }
    std::shared_ptr<StudyContentViewModel> getStudyContentViewModel() const override;

protected:
    Series() = default;
    // The fields server XML may set on this class, its base's included.
    static const KeyValueTable& keyValueTable();
    KeyValueResult assignValue(std::string_view key, const std::optional<std::string>& value) override;
    const char* keyValueClassName() const override { return "Series"; }

private:
    mutable std::optional<std::string> _hashedSeriesKey;
    std::weak_ptr<Instance> _PDFInstance;
    std::optional<std::string> _seriesInstanceUID;
    std::optional<std::string> _seriesDate;
    std::optional<std::string> _seriesTime;
    std::optional<std::string> _seriesDateTime;
    std::optional<std::string> _modality;
    std::optional<std::string> _seriesDescription;
    std::optional<std::string> _institutionName;
    std::optional<std::string> _performingPhysiciansName;
    std::optional<std::string> _numberOfSeriesRelatedInstances;
    std::optional<std::string> _seriesNumber;
    bool _visibleOnClient = true;
};

}  // namespace orvix
