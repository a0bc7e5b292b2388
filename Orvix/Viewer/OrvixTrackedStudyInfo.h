#pragma once
// What one cell of the viewer shows: the study and series the study browser put there, and the image stack (or the
// address of the non-DICOM document) that the cell's view shows now, as the state reports it. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Utility/ZTGuid.h"
#include "platform/base/Object.h"
#include "platform/ui/IndexPath.h"

namespace orvix {

class StudyViewModel;

class OrvixTrackedStudyInfo : public base::Object {
public:
    using Ref = std::shared_ptr<OrvixTrackedStudyInfo>;

    // Every field unset; the cell is the empty identifier.
    static Ref create();

    const std::optional<std::string>& patientName() const { return _patientName; }
    void setPatientName(std::optional<std::string> name) { _patientName = std::move(name); }
    // The stack's name or the document's address; empty when the cell shows nothing. The address of the
    // placeholder document that takes a document out of a cell is stored as the empty text.
    const std::optional<std::string>& imageStackName() const { return _imageStackName; }
    void setImageStackName(std::optional<std::string> name);
    const std::optional<std::string>& studyIdentifierKey() const { return _studyIdentifierKey; }
    void setStudyIdentifierKey(std::optional<std::string> key) { _studyIdentifierKey = std::move(key); }
    // The type of the cell's view as the layout reports it ("2d", "3d", "MipMprThickSlab", ...).
    const std::optional<std::string>& viewType() const { return _viewType; }
    void setViewType(std::optional<std::string> type) { _viewType = std::move(type); }
    const std::optional<ui::IndexPath>& seriesIndexPath() const { return _seriesIndexPath; }
    void setSeriesIndexPath(std::optional<ui::IndexPath> indexPath) { _seriesIndexPath = std::move(indexPath); }
    const std::shared_ptr<StudyViewModel>& studyViewModel() const { return _studyViewModel; }
    void setStudyViewModel(std::shared_ptr<StudyViewModel> model) { _studyViewModel = std::move(model); }
    const zentile::ZTGuid::Ref& cellGuid() const { return _cellGuid; }
    void setCellGuid(zentile::ZTGuid::Ref cellGuid);

    // The placeholder document's address, which a client view reports while it shows no document.
    static const std::string& unloadingPlaceholderURL();

    std::string description() const override;

private:
    OrvixTrackedStudyInfo();

    std::optional<std::string> _patientName;
    std::optional<std::string> _imageStackName;
    std::optional<std::string> _studyIdentifierKey;
    std::optional<std::string> _viewType;
    std::optional<ui::IndexPath> _seriesIndexPath;
    std::shared_ptr<StudyViewModel> _studyViewModel;
    zentile::ZTGuid::Ref _cellGuid;
};

}  // namespace orvix
