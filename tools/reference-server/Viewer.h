#pragma once

#include "Catalogue.h"
#include "Rendering.h"
#include "Xml.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace refserver {

// The imaging viewer application that sessions run when the server is started with --viewer: its state
// (layout, views, study manager, tasks, metadata, presets), its commands and its tasks. Viewer.cpp has the
// server's side; these are the pieces that need no session.

// One image stack of a catalogue series: a run of the phantom's slices, drawn in the series' variant.
struct ImageStack {
    std::string name;   // unique over the catalogue
    std::string label;
    const CatalogueSeries* series = nullptr;
    const CatalogueStudy* study = nullptr;
    int variant = 0;    // the series' place among the catalogue's image series
    int offset = 0;     // its first slice in the phantom
    int depth = 0;
    int slabSlices = 0; // drawn in slabs of this many slices either side (see ViewState)
    // The series UID the study manager lists it under: its series', or for a study's whole stack the study's UID
    // followed by ".studystack".
    std::string seriesUID;
    // A study's whole stack: every image series of the study in turn, all its slices (`series` is the first).
    std::vector<const CatalogueSeries*> parts;
    std::shared_ptr<const std::vector<StackSegment>> segments;
};

// The series a stack shows at the view's slice, and that slice's instance number in it (from 1).
const CatalogueSeries& seriesShown(const ImageStack& stack, const ViewState& state, int* instanceNumber = nullptr);

// The text after a study's UID that names its whole stack as a series.
inline constexpr const char* kStudyStackSuffix = ".studystack";

// Every image series has one stack, "Axial 1.0 mm" two (its upper and lower half, the lower drawn in thick slabs so
// that a picture tells the two apart).
const std::vector<ImageStack>& imageStacks();
const ImageStack* imageStackNamed(const std::string& name);
std::vector<const ImageStack*> imageStacksOfSeries(const std::string& seriesInstanceUID);

// "MAJOR.MINOR[.PATCH]" at least major.minor; text that is no version compares as 0.0.
bool protocolAtLeast(const std::string& protocol, int major, int minor);

// A version-4 style guid text, 36 lower-case characters, as the client's identifiers are.
bool isGuidText(const std::string& text);

// One cell of a layout: its normalised rectangle (origin bottom-left) and what kind of view it shows.
struct LayoutCell {
    double x0, x1, y0, y1;
    std::string type;      // "2d", "3d", "MipMprThickSlab", "MipMprAcquisition", "MipMprOrtho1", "MipMprOrtho2"
    std::string viewName;  // fixed for the 3D and MIP/MPR kinds; empty for a 2D cell (the server picks one)
};

// The cells of a named layout, or nothing for a name the server does not make ("Full Screen" is made from
// the current layout, not from here).
std::optional<std::vector<LayoutCell>> layoutCells(const std::string& layoutName);

// A named window of a preset group.
struct Preset {
    const char* name;
    double windowWidth;
    double windowCenter;
};
const std::vector<Preset>& presets2D();
const std::vector<Preset>& presets3D();

// Why a participant's command has no effect: a participant whose "UserInfo/interact" is not "1" sends no input,
// view, layout or load commands; one marked "UserInfo/remove" "true" changes nothing but its own entries, so it
// sends none of those either, nor storage or acknowledgements. Nothing when the command may run. The owner may
// send everything.
std::optional<std::string> participantRefusal(const xmlNode* stateRoot, const std::string& sessionId, bool isOwner,
                                              const std::string& commandType);

// The rights are the owner's to give: of a participant's "ChangeState", the entries that would change its own
// "interact", "remove" or "jointime", and, once it is marked removed, every entry outside its own collaboration
// entries, are left out (and logged). Answers the admitted script, or no document when all may apply.
xml::Doc admitParticipantRights(const xmlNode* stateRoot, const xmlNode* diffScript, const std::string& sessionId,
                                int connectionNumber);

// The next participant's "jointime": the wall clock in seconds with three decimals, later than `last`.
std::string joinTimeText(double& last);

// The fixed list of slab thicknesses (millimetres) that "/MipMprView/Slab/SlabAtThickness" indexes.
const std::vector<double>& slabThicknesses();

} // namespace refserver
