/*
 * Reads and writes viewer settings as texts at fixed state paths, converting them to and from
 * flags and numbers. Getters look the path up on each call, so they need no refresh when the state
 * changes. Two listeners, registered at creation and removed on destruction, turn changes of the
 * slab paths into one notification. Setters hand their text to the base class and, except for the
 * slab index, keep nothing locally.
 */
#include "Orvix/Viewer/ClientEngineViewInteractionModel.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Orvix/Viewer/ViewerStateText.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Selector.h"
#include "platform/base/TextValues.h"

namespace orvix {

using namespace zentile;

namespace {

// The getters, the registration and the removal share these two constants, so a changed path stays
// consistent among them.
constexpr const char* kSlabEnabledPath = "/MipMprView/Slab/Enabled";
constexpr const char* kSlabThicknessPath = "/MipMprView/Slab/Thickness";

// Registration and removal both build their selector here, so that the removal names the same
// handler that was added.
base::Selector slabListener() {
    return base::Selector(&ClientEngineViewInteractionModel::ztSlabThicknessListener, "ztSlabThicknessListener:");
}

const char* flag(bool value) { return value ? "1" : "0"; }

}  // namespace

ClientEngineViewInteractionModel::Ref ClientEngineViewInteractionModel::create(
    const std::shared_ptr<ZTFramework>& framework) {
    auto model = Ref(new ClientEngineViewInteractionModel());
    // Registering needs shared_from_this, which works once the Ref owns the model; that is why it
    // happens here and not in the constructor.
    model->initWithFramework(framework);
    return model;
}

void ClientEngineViewInteractionModel::initWithFramework(const std::shared_ptr<ZTFramework>& framework) {
    ClientEngineBaseModel::initWithFramework(framework);
    auto state = framework ? framework->state() : nullptr;
    auto manager = state ? state->stateManager() : nullptr;
    // Without a framework, state or manager the model still works as an object but never posts
    // slab changes. _handlerStateManager then stays empty, and the destructor has nothing to undo.
    if (!manager) return;
    auto self = shared_from_this();
    manager->addValueChangedHandler(kSlabEnabledPath, self, slabListener());
    manager->addValueChangedHandler(kSlabThicknessPath, self, slabListener());
    _handlerStateManager = manager;
}

ClientEngineViewInteractionModel::~ClientEngineViewInteractionModel() {
    auto manager = _handlerStateManager.lock();
    if (!manager) return;
    // shared_from_this throws once the last owner is gone, so the destructor has to name itself as
    // the target through a non-owning pointer. If the manager died first, the return above skips
    // the removal.
    auto self = viewerstate::unownedTarget(this);
    manager->removeValueChangedHandler(kSlabEnabledPath, self, slabListener());
    manager->removeValueChangedHandler(kSlabThicknessPath, self, slabListener());
}

bool ClientEngineViewInteractionModel::textBoolAtPath(const std::string& path) const {
    auto value = valueForAppStatePath(path);
    // A missing path reads as false here, unlike the view flags below, which pass true as their
    // default.
    return value && base::textBoolValue(*value);
}

// The second argument is the answer for a path with no value, so a view kind counts as enabled or
// available until the state says otherwise.
bool ClientEngineViewInteractionModel::twoDEnabled() const { return boolForAppStatePath("/Single2DView/Enabled", true); }
bool ClientEngineViewInteractionModel::threeDEnabled() const { return boolForAppStatePath("/Single3DView/Enabled", true); }
bool ClientEngineViewInteractionModel::mipMprEnabled() const { return boolForAppStatePath("/MipMprView/Enabled", true); }
bool ClientEngineViewInteractionModel::twoDAvailable() const {
    return boolForAppStatePath("/Single2DView/Available", true);
}
bool ClientEngineViewInteractionModel::threeDAvailable() const {
    return boolForAppStatePath("/Single3DView/Available", true);
}
bool ClientEngineViewInteractionModel::mipMprAvailable() const {
    return boolForAppStatePath("/MipMprView/Available", true);
}

std::int64_t ClientEngineViewInteractionModel::maxSlices() const { return integerForAppStatePath("/SubsetSelector/Max"); }

double ClientEngineViewInteractionModel::slabThickness() const {
    return viewerstate::textDoubleValue(valueForAppStatePath(kSlabThicknessPath));
}

bool ClientEngineViewInteractionModel::slabMode() const { return textBoolAtPath(kSlabEnabledPath); }
bool ClientEngineViewInteractionModel::extentsEnabled() const { return textBoolAtPath("/MipMprView/Extents/Enabled"); }

bool ClientEngineViewInteractionModel::lensModeOn() const {
    auto value = valueForAppStatePath("/Single3DView/Lens");
    // The comparison is exact and does not use the general text-to-flag conversion: "TRUE" or
    // "yes" leaves the lens off.
    return value && (*value == "1" || *value == "true");
}

bool ClientEngineViewInteractionModel::linkScrollingEnabled() const {
    return textBoolAtPath("/ViewLinkInfo/Position/Enabled");
}
bool ClientEngineViewInteractionModel::linkScrollingBySliceNumberEnabled() const {
    return textBoolAtPath("/ViewLinkInfo/SliceNumber/Enabled");
}
bool ClientEngineViewInteractionModel::gspsDisplayOn() const { return textBoolAtPath("/Single2DView/ShowGspsData"); }

void ClientEngineViewInteractionModel::setSlabAtThickness(std::uint64_t index) {
    _slabAtThickness = index;
    // The index is written without decimals, so 3 becomes "3". It passes through a double, which
    // is exact up to 2^53 (9007199254740992); larger indexes may be rounded in the text while
    // _slabAtThickness keeps the full value.
    setAppStatePathWithValue("/MipMprView/Slab/SlabAtThickness", fmt::format("{:.0f}", static_cast<double>(index)));
}

void ClientEngineViewInteractionModel::setExtentsEnabled(bool enabled) {
    setAppStatePathWithValue("/MipMprView/Extents/Enabled", flag(enabled));
}

void ClientEngineViewInteractionModel::setCineControlVisible(bool visible) {
    setAppStatePathWithValue("/MipMprView/Cine/ControlVisible", flag(visible));
}

void ClientEngineViewInteractionModel::setThicknessControlVisible(bool visible) {
    setAppStatePathWithValue("/MipMprView/Slab/ThicknessControlVisible", flag(visible));
}

void ClientEngineViewInteractionModel::setLensEnabled(bool enabled) {
    setAppStatePathWithValue("/Single3DView/Lens", flag(enabled));
}

void ClientEngineViewInteractionModel::setHideMPROrthoViews(bool hide) {
    // The path stores visibility, so hiding writes "0" and showing writes "1".
    setAppStatePathWithValue("/MipMprView/OrthoPanes/Visible", flag(!hide));
}

void ClientEngineViewInteractionModel::ztSlabThicknessListener(const std::shared_ptr<ZTValueChangedEventArgs>&) {
    // The notification does not say which path changed or to what. A receiver has to read slabMode
    // and slabThickness again, and changing both settings can bring two notifications.
    base::NotificationCenter::defaultCenter()->postNotification(SlabThicknessChangeNotification);
}

}  // namespace orvix
