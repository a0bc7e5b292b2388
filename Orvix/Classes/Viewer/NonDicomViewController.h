#pragma once
// The view controller of a "ClientView" entry of the view list: a black view that answers the layout's calls.
// It shows no content yet; every operation the layout fans out is accepted and has no effect.
//
// Main thread only.
#include <memory>
#include <string>

#include "Utility/ZTGuid.h"
#include "Viewer/TOVViewInfo.h"
#include "ui/ViewController.h"

class ImagingServiceController;

class NonDicomViewController : public ui::ViewController {
public:
    // initWithViewInfo:imagingService:
    static std::shared_ptr<NonDicomViewController> create(const TOVViewInfo::Ref& viewInfo,
                                                          const std::shared_ptr<ImagingServiceController>& imaging);

    void loadView() override;

    ZTGuid::Ref viewGuid() const { return _viewInfo ? _viewInfo->viewguid() : nullptr; }
    const TOVViewInfo::Ref& viewInfo() const { return _viewInfo; }
    // The address of the document shown; empty while nothing is shown.
    const std::string& nonDicomUrl() const { return _nonDicomUrl; }

    void updateFromAppstate() {}
    void updateAppStateWithImageCoordinates() {}
    void resize() {}
    void reset() {}

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    NonDicomViewController() = default;

    TOVViewInfo::Ref _viewInfo;
    std::weak_ptr<ImagingServiceController> _imagingService;
    std::string _nonDicomUrl;
};
