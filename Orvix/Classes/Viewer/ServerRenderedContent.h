#pragma once
// The server-rendered view controller as the layout's classes see it. Where the full controller is part of the
// build it is used as is; until then a placeholder of the same shape stands in: a black view that knows its view's
// identifier and name, is never connected, keeps the key-object UIDs it is given and accepts the layout's calls
// without effect.
#if __has_include("Viewer/ServerRenderedViewController.h")
#include "Viewer/ServerRenderedViewController.h"
#else
#define ORVIX_SERVER_RENDERED_PLACEHOLDER 1
#include <memory>
#include <set>
#include <string>

#include "Utility/ZTGuid.h"
#include "Viewer/TOVViewInfo.h"
#include "ui/Geometry.h"
#include "ui/ViewController.h"

class ImagingServiceController;
class ZTAcetateToolset;
class ZTMouseEventArgs;

class ServerRenderedViewController : public ui::ViewController {
public:
    // initWithViewInfo:acetateToolset:imagingService:
    static std::shared_ptr<ServerRenderedViewController> create(const TOVViewInfo::Ref& viewInfo,
                                                                const std::shared_ptr<ZTAcetateToolset>& toolset,
                                                                const std::shared_ptr<ImagingServiceController>& imaging);

    void loadView() override;

    ZTGuid::Ref viewGuid() const { return _viewInfo ? _viewInfo->viewguid() : nullptr; }
    std::string viewName() const { return _viewInfo ? _viewInfo->name() : std::string(); }
    bool isConnected() const { return false; }
    void resize() {}
    void refresh() {}
    void clearView() {}
    void detachView() {}
    void reset() {}
    void updateAcetateToolset() {}
    void updateInputTransmissionEnabled() {}
    void cancelCurrentInteractions() {}
    void queueMouseEvent(const std::shared_ptr<ZTMouseEventArgs>&) {}
    ui::Point locationFromLocalPoint(const ui::Point& point) const { return point; }
    void setIsAudioVideoVisible(bool visible) { _isAudioVideoVisible = visible; }
    bool isAudioVideoVisible() const { return _isAudioVideoVisible; }
    void setKoSopInstanceUids(const std::set<std::string>& uids) { _koSopInstanceUIDs = uids; }
    const std::set<std::string>& koSopInstanceUIDs() const { return _koSopInstanceUIDs; }

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    ServerRenderedViewController() = default;

    TOVViewInfo::Ref _viewInfo;
    std::weak_ptr<ImagingServiceController> _imagingService;
    std::set<std::string> _koSopInstanceUIDs;
    bool _isAudioVideoVisible = false;
};
#endif
