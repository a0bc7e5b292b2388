#pragma once
// The viewer's typed window on the state paths that say which kinds of view the server offers and how its 3D and
// MIP/MPR views are set up: availability and enable flags, the slab, the 3D lens, view linking and the display of
// presentation states. Reads go to the state tree every time; writes set the client's value and ask the web client
// to send it. The only thing kept is the slab-thickness index last set here.
//
// While it lives, the model posts SlabThicknessChangeNotification (no object) after every change of the slab's
// enabled flag or thickness. Main thread only.
#include <cstdint>
#include <memory>

#include "Orvix/ImagingSession/ClientEngineBaseModel.h"
namespace zentile {
class ZTXmlStateManager;
}  // namespace zentile

namespace orvix {

inline constexpr const char* SlabThicknessChangeNotification = "SlabThicknessChangeNotification";

}  // namespace orvix

namespace zentile {

class ZTValueChangedEventArgs;

}  // namespace zentile

namespace orvix {

class ClientEngineViewInteractionModel : public ClientEngineBaseModel {
public:
    using Ref = std::shared_ptr<ClientEngineViewInteractionModel>;

    // initWithFramework:
    static Ref create(const std::shared_ptr<zentile::ZTFramework>& framework);
    ~ClientEngineViewInteractionModel() override;

    // True when the path is missing or empty.
    bool twoDEnabled() const;
    bool threeDEnabled() const;
    bool mipMprEnabled() const;
    bool twoDAvailable() const;
    bool threeDAvailable() const;
    bool mipMprAvailable() const;

    std::int64_t maxSlices() const;
    double slabThickness() const;
    bool slabMode() const;
    bool extentsEnabled() const;
    // Only "1" and "true" turn the lens on.
    bool lensModeOn() const;
    bool linkScrollingEnabled() const;
    bool linkScrollingBySliceNumberEnabled() const;
    bool gspsDisplayOn() const;

    // The index last given to setSlabAtThickness (0 until then).
    std::uint64_t slabAtThickness() const { return _slabAtThickness; }
    void setSlabAtThickness(std::uint64_t index);
    void setExtentsEnabled(bool enabled);
    void setCineControlVisible(bool visible);
    void setThicknessControlVisible(bool visible);
    void setLensEnabled(bool enabled);
    // Writes the inverse to the panes' visibility.
    void setHideMPROrthoViews(bool hide);

    // The handler of the slab's two paths.
    void ztSlabThicknessListener(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);

private:
    ClientEngineViewInteractionModel() = default;
    void initWithFramework(const std::shared_ptr<zentile::ZTFramework>& framework);
    bool textBoolAtPath(const std::string& path) const;

    std::uint64_t _slabAtThickness = 0;
    // The state manager the handlers were registered with, so that they are removed from that one.
    std::weak_ptr<class zentile::ZTXmlStateManager> _handlerStateManager;
};

}  // namespace orvix
