// The imaging viewer application: its state, commands and tasks (sessions of a server started with --viewer).
#include "Viewer.h"

#include "Crypto.h"
#include "Overlay.h"
#include "Rendering.h"
#include "Server.h"
#include "StateTree.h"
#include "Volume.h"
#include "VolumeRendering.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace refserver {

namespace {

// The wait before each scheduled step when a task's script gives no stepMs. A task runs stage 0 at
// once and then waits four times, so by default it takes about 200 ms from start to finish.
constexpr int kDefaultStepMs = 50;
// Width and height in pixels of the pictures that thumbnailHex makes for the patient list.
constexpr int kThumbnailSide = 32;
// The lower stack of the two-stack series is drawn in slabs of this many slices either side of each slice.
constexpr int kThickStackSlabSlices = 12;

// Walks the catalogue study by study and makes up to three kinds of stack: one or two per series
// with pictures, one per series with usable key images, and one for the whole study. The stacks
// point into the catalogue's own series and studies, so the catalogue must stay unchanged in
// memory for as long as the stacks are used. The order made here is the order in which
// imageStacksOfSeries returns them.
std::vector<ImageStack> buildStacks() {
    std::vector<ImageStack> stacks;
    // Numbers the series with pictures across all studies, not per study, so no two of them share
    // a variant. It is raised at the end of the loop body, after everything that records it for
    // the current series.
    int variant = 0;
    for (const CatalogueStudy& study : catalogue().studies) {
        ImageStack whole;
        auto segments = std::make_shared<std::vector<StackSegment>>();
        // Made anew for each study, so a key image that points to a series of another study is not
        // found below and is left out.
        std::map<std::string, std::pair<const CatalogueSeries*, int>> variantOf; // image series UID -> its variant
        for (const CatalogueSeries& series : study.series) {
            if (series.thumbnailType.empty()) continue; // no pictures
            variantOf[series.seriesInstanceUID] = {&series, variant};
            std::string base = "Stack_" + series.seriesInstanceUID;
            // Fills in what the stacks of one series have in common. It reads `variant` by
            // reference, so it has to be called before the counter moves on at the end of the
            // loop.
            auto stackOf = [&](std::string name, std::string label, int offset, int depth, int slabSlices) {
                ImageStack stack;
                stack.name = std::move(name);
                stack.label = std::move(label);
                stack.series = &series;
                stack.study = &study;
                stack.variant = variant;
                stack.offset = offset;
                stack.depth = depth;
                stack.slabSlices = slabSlices;
                stack.seriesUID = series.seriesInstanceUID;
                return stack;
            };
            // This description selects a split into two stacks over the same pictures: the upper
            // one has slices 64 to 127 and the lower one slices 0 to 63. The bounds are fixed
            // numbers and do not come from instanceCount. Both stacks carry the same seriesUID, so
            // loading the series lists both.
            if (series.description == "Axial 1.0 mm") {
                stacks.push_back(stackOf(base + "_1", series.description + " (upper)", 64, 64, 0));
                stacks.push_back(stackOf(base + "_2", series.description + " (lower)", 0, 64, kThickStackSlabSlices));
            } else {
                // The ordinary case: one stack from slice 0 over all images of the series, with no
                // slab.
                stacks.push_back(stackOf(base + "_1", series.description, 0, series.instanceCount, 0));
            }
            // parts and segments grow together, here and for the key images: entry i of one
            // belongs to entry i of the other, and seriesShown relies on that to get from a
            // segment to its series.
            whole.parts.push_back(&series);
            segments->push_back(StackSegment{variant, 0, series.instanceCount, 0});
            whole.depth += series.instanceCount;
            variant++;
        }
        // A key-object series shows the images it selects, one slice each, in its order.
        for (const CatalogueSeries& series : study.series) {
            // Runs after the loop above has finished, because a key-object series may select
            // images of any series of the study, whatever their order in the catalogue.
            ImageStack keys;
            auto keySegments = std::make_shared<std::vector<StackSegment>>();
            for (const auto& [seriesUID, sopInstanceUID] : series.keyImages) {
                const auto found = variantOf.find(seriesUID);
                const std::string prefix = seriesUID + ".";
                // An image is taken only if its series has pictures in this study and its
                // identifier is the series UID followed by a dot and a number. Other entries are
                // skipped one by one, and the remaining ones still make a stack.
                if (found == variantOf.end() || sopInstanceUID.rfind(prefix, 0) != 0) continue;
                // atoi gives 0 when no digits follow the prefix, and the range check on the next
                // line rejects that along with numbers past the end of the series.
                const int number = std::atoi(sopInstanceUID.c_str() + prefix.size());
                if (number < 1 || number > found->second.first->instanceCount) continue;
                keys.parts.push_back(found->second.first);
                // Image numbers count from 1 and slices from 0. Image 5 of a series becomes a run
                // of one slice at offset 4, and seriesShown turns it back into 4 + 0 + 1 = 5.
                keySegments->push_back(StackSegment{found->second.second, number - 1, 1, 0});
            }
            // Covers both the series that selects no images and the one whose images were all
            // skipped; neither gets a stack.
            if (keys.parts.empty()) continue;
            // The stack is found and loaded under the key-object series' own UID, while `series`
            // below is the series of the first picture, because stackState takes the window from
            // there.
            keys.seriesUID = series.seriesInstanceUID;
            keys.name = "Stack_" + series.seriesInstanceUID + "_1";
            keys.label = series.description;
            keys.series = keys.parts.front();
            keys.study = &study;
            keys.variant = keySegments->front().variant;
            // One slice per accepted key image, so an image selected twice counts twice.
            keys.depth = static_cast<int>(keySegments->size());
            keys.segments = keySegments;
            stacks.push_back(std::move(keys));
        }
        // A study without any series that has pictures gets no whole stack. It gets no key stacks
        // either, as variantOf was empty for it.
        if (whole.parts.empty()) continue;
        // The suffix sets this UID apart from the study's own UID. Loading, listing and unloading
        // treat it like a series UID, though the catalogue has no such series; studyOfLoaded and
        // writePatientList handle that case.
        whole.seriesUID = study.studyInstanceUID + kStudyStackSuffix;
        whole.name = "Stack_" + whole.seriesUID + "_1";
        whole.label = "All Images";
        whole.series = whole.parts.front();
        whole.study = &study;
        whole.variant = segments->front().variant;
        whole.segments = segments;
        // Added last, so the stacks of a study's single series come before its whole stack.
        stacks.push_back(std::move(whole));
    }
    return stacks;
}

// The study of a loaded series, or of a loaded study's whole stack.
const CatalogueStudy* studyOfLoaded(const std::string& uid) {
    // Asks the catalogue first, which knows the ordinary series and fills in their study. The UID
    // of a whole stack is not there, so its study comes from the stack itself. The result is null
    // when neither knows the UID, and the callers check for that.
    const CatalogueStudy* study = nullptr;
    if (catalogue().series(uid, &study) != nullptr) return study;
    auto stacks = imageStacksOfSeries(uid);
    return stacks.empty() ? nullptr : stacks.front()->study;
}

// The state of a view that shows the stack's slices from `first` to `last` (of the stack), from the middle of the
// run, in the series' window.
ViewState stackState(const ImageStack& stack, int first, int last) {
    // `first` and `last` count from the start of the stack and must lie within its depth;
    // SelectData clamps them before they get here. The view state counts in slices of the series
    // instead. For the upper stack with offset 64, slices 0 to 63 become 64 to 127, and the view
    // starts at (64 + 127) / 2 = 95.
    ViewState state;
    state.variant = stack.variant;
    state.segments = stack.segments;
    // A stack made of segments has slice numbers of its own, which the segments map to their
    // series, so no offset is added.
    const int offset = stack.segments ? 0 : stack.offset;
    state.firstSlice = offset + first;
    state.lastSlice = offset + last;
    state.slice = (state.firstSlice + state.lastSlice) / 2;
    state.slabSlices = stack.slabSlices;
    state.windowWidth = stack.series->windowWidth;
    state.windowCenter = stack.series->windowCenter;
    return state;
}

// A small picture of the stack's middle slice, as hexadecimal text of a JPEG.
std::string thumbnailHex(const ImageStack& stack) {
    // Takes the whole stack's state for its window and slab, then picks the slice itself. For a
    // depth of 64 this is slice 32, one further than the 31 that stackState starts a view at.
    ViewState state = stackState(stack, 0, stack.depth - 1);
    state.slice = (stack.segments ? 0 : stack.offset) + stack.depth / 2;
    auto pixels = renderProjection(Volume::phantom(), state, VolumeProjection{}, kThumbnailSide, kThumbnailSide);
    return toHex(encodeJpeg(pixels, kThumbnailSide, kThumbnailSide, 80));
}

std::string number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The node belongs to the session's state document. It must not be freed by the caller, nor kept
// beyond the life of that document.
xmlNode* stateRoot(Session& session) {
    return xmlDocGetRootElement(session.state.get());
}

// Looks the path up without creating it. A missing element and an empty one both give an empty
// text, so callers cannot tell the two apart here.
std::string stateText(Session& session, const std::string& path) {
    xmlNode* element = paths::resolve(stateRoot(session), path, false);
    return element != nullptr ? xml::textOr(element) : std::string();
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Text made of blanks alone gives an empty result; the early return keeps npos from being used as
// a start position.
std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// A "Value" element to build a diff entry's content in.
struct Value {
    // The document owns the nodes built under root(), so they last only as long as this Value
    // does.
    xml::Doc doc = xml::newDocument("Value");
    xmlNode* root() const { return xmlDocGetRootElement(doc.get()); }
};

// The guid goes into the path as it stands. commandView brings guids from commands to lower case
// and checks their form before they are used here.
std::string viewPath(const std::string& guid) {
    return "/ViewList/GUID-" + guid;
}

// Every view's next picture is due, at full quality.
void redrawAllViews(Session& session) {
    // Sends and draws nothing by itself: it marks the subscriptions of every connection.
    // interactiveNext is cleared so that the next picture is not one of the reduced kind used
    // during interaction.
    for (auto& [number, connection] : session.connections)
        for (auto& [name, subscription] : connection->views) {
            subscription.dirty = true;
            subscription.interactiveNext = false;
        }
}

// The "Type" of a view of the view list (empty for a view it does not list).
std::string viewTypeOf(Session& session, const std::string& viewName) {
    // Goes from the name to the guid in the session's own table and then to the state, because the
    // list entries are addressed by guid.
    auto guid = session.viewer.viewGuids.find(viewName);
    return guid != session.viewer.viewGuids.end() ? stateText(session, viewPath(guid->second) + "/Type") : "";
}

// The element's name depends on the protocol, as decided once in setUpViewer. changeLayout creates
// the element under the same choice, and the two must agree or the diffs would address an element
// that the entry does not have.
std::string selectedStackPath(const Session& session, const std::string& guid) {
    return viewPath(guid) + (session.viewer.imageStacks ? "/SelectedImageStack" : "/SelectedVolume");
}

// The first view carries no number: 1 gives "/Single2DView" and 2 gives "/Single2DView2".
// changeLayout recognises 2D views by this common beginning.
std::string twoDViewName(int number) {
    return number == 1 ? "/Single2DView" : "/Single2DView" + std::to_string(number);
}

// The view a command names: its "CellGuid" through the layout's cells, else its "ViewGuid", else the view of
// the first cell. Empty when it names a cell or view the layout does not have.
std::string commandView(Session& session, xmlNode* command) {
    // Guids are compared trimmed and in lower case on both sides, so neither the client's spelling
    // nor the state's matters. An empty result tells the caller that there is no such view, and
    // each caller decides what follows: a task is marked as failed, while a step to the next stack
    // does nothing.
    std::string cell = lower(trimmed(xml::childText(command, "CellGuid")));
    std::string view = lower(trimmed(xml::childText(command, "ViewGuid")));
    xmlNode* cells = paths::resolve(stateRoot(session), "/Layout/ImageCellList", false);
    if (!cell.empty()) {
        for (xmlNode* entry : xml::elementChildren(cells)) {
            if (lower(trimmed(xml::childText(entry, "CellGuid"))) == cell) {
                // Clients may write the list too: only a guid names a view.
                std::string named = lower(trimmed(xml::childText(entry, "ViewGuid")));
                return isGuidText(named) ? named : "";
            }
        }
        // Before cells had identifiers of their own, a cell was named by its view.
        view = cell;
    }
    if (!view.empty()) {
        // The form is checked before the path is built, so that text from a command becomes part
        // of a path only when it looks like a guid.
        return isGuidText(view) && paths::resolve(stateRoot(session), viewPath(view), false) != nullptr ? view : "";
    }
    auto entries = xml::elementChildren(cells);
    // With neither guid given, the first cell of the list is meant. An empty list gives an empty
    // result, as does a first cell whose ViewGuid is not a guid.
    std::string first = entries.empty() ? "" : lower(trimmed(xml::childText(entries.front(), "ViewGuid")));
    return isGuidText(first) ? first : "";
}

// A loaded series whose stacks are not held back: those the client may see and select.
bool stacksListed(const ViewerSession& viewer, const std::string& seriesInstanceUID) {
    // heldStacks is kept apart from loadedSeries: a series can be held back before it is loaded,
    // and then it is loaded but not listed until it is released.
    return std::find(viewer.loadedSeries.begin(), viewer.loadedSeries.end(), seriesInstanceUID) !=
               viewer.loadedSeries.end() &&
           viewer.heldStacks.count(seriesInstanceUID) == 0;
}

// The "/StudyManager/PatientList" of the loaded series, as the client's study manager reads it; a series whose
// stacks are held back is listed with an empty "VolumeList".
void writePatientList(const Session& session, xmlNode* patientList) {
    // Works in two passes. The first groups the loaded UIDs by patient and study, with each group
    // in the order of its first loaded series; the second writes the elements. The grouping is
    // needed because loadedSeries is a flat list in which the series of different patients may
    // alternate.
    struct StudyEntry {
        const CatalogueStudy* study;
        std::vector<std::string> series; // UIDs
    };
    struct PatientEntry {
        int patient;
        std::vector<StudyEntry> studies;
    };
    std::vector<PatientEntry> patients;
    for (const std::string& uid : session.viewer.loadedSeries) {
        const CatalogueStudy* study = studyOfLoaded(uid);
        // A UID that no longer leads to a study is left out of the list.
        if (study == nullptr) continue;
        auto patient = std::find_if(patients.begin(), patients.end(),
                                    [&](const PatientEntry& entry) { return entry.patient == study->patient; });
        // insert returns the place of the new entry, so `patient` points to a valid element in
        // both cases. The iterators are looked up again for each UID, since growing the vector
        // invalidates older ones.
        if (patient == patients.end()) patient = patients.insert(patients.end(), PatientEntry{study->patient, {}});
        auto studyEntry = std::find_if(patient->studies.begin(), patient->studies.end(),
                                       [&](const StudyEntry& entry) { return entry.study == study; });
        if (studyEntry == patient->studies.end()) {
            studyEntry = patient->studies.insert(patient->studies.end(), StudyEntry{study, {}});
        }
        studyEntry->series.push_back(uid);
    }
    for (const PatientEntry& patientEntry : patients) {
        // A study refers to its patient by position in the catalogue's patient list.
        const CataloguePatient& patient = catalogue().patients[static_cast<size_t>(patientEntry.patient)];
        xmlNode* patientNode = xml::addChild(patientList, "Patient");
        xml::addChild(patientNode, "ID", patient.id);
        xml::addChild(patientNode, "Name", patient.name);
        xmlNode* studyList = xml::addChild(patientNode, "StudyList");
        for (const StudyEntry& studyEntry : patientEntry.studies) {
            const CatalogueStudy& study = *studyEntry.study;
            xmlNode* studyNode = xml::addChild(studyList, "Study");
            xml::addChild(studyNode, "RequestIdentifier",
                          "StudyInstanceUID=" + study.studyInstanceUID + "&DicomRepository=" + study.repository);
            xml::addChild(studyNode, "Uid", study.studyInstanceUID);
            xml::addChild(studyNode, "Description", study.description);
            xmlNode* seriesList = xml::addChild(studyNode, "SeriesList");
            for (const std::string& uid : studyEntry.series) {
                const CatalogueSeries* series = catalogue().series(uid);
                xmlNode* seriesNode = xml::addChild(seriesList, "Series");
                xml::addChild(seriesNode, "Uid", uid);
                // The catalogue has no series for a whole stack, so its label is used. The list of
                // stacks cannot be empty then: without a catalogue series, studyOfLoaded found the
                // study only through the first of these stacks.
                xml::addChild(seriesNode, "Description",
                              series != nullptr ? series->description : imageStacksOfSeries(uid).front()->label);
                xmlNode* volumeList = xml::addChild(seriesNode, "VolumeList");
                // Comes after the VolumeList element has been added, so a series that is held back
                // still shows an empty one.
                if (session.viewer.heldStacks.count(uid) != 0) continue;
                for (const ImageStack* stack : imageStacksOfSeries(uid)) {
                    xmlNode* volume = xml::addChild(volumeList, "Volume");
                    xml::addChild(volume, "Depth", std::to_string(stack->depth));
                    xml::addChild(volume, "Name", stack->name);
                    xml::addChild(volume, "Label", stack->label);
                    // Thumbnails are drawn again each time the list is written, for every listed
                    // stack of every loaded series, so each change of the list costs that much
                    // rendering.
                    xml::addChild(volume, "Thumbnail", thumbnailHex(*stack));
                }
            }
        }
    }
}

// Replaces the whole list rather than single entries, then writes a new number so that the text
// differs from the one before and a watching client notices. The counter is shared with
// "/Layout/Changed", so the numbers seen at either path may skip.
void patientListChanged(Session& session, DiffScriptBuilder& diff) {
    Value value;
    writePatientList(session, value.root());
    diff.inserted("/StudyManager/PatientList", value.root());
    diff.modifiedText("/StudyManager/PatientListChangedAndDataLoadComplete", std::to_string(++session.viewer.changes));
}

// The 3D and MIP/MPR views of a new layout show the stack that the 2D view shows (the one the change keeps, else
// one of the layout before that has a stack), at its slice and window, so that their projections draw. A view that
// shows that stack already keeps its turn, zoom and window.
void carryStackIntoProjections(Session& session, const std::string& keptView, const std::vector<LayoutCell>& cells,
                               const std::vector<std::string>& views) {
    // changeLayout calls this after every view of the new layout has its guid and before
    // viewer.cellViews is replaced: the search below needs the cells of the layout being left.
    ViewerSession& viewer = session.viewer;
    // Gives the name of the stack a view shows, or an empty text when the view has no guid yet or
    // shows nothing. An empty view name is handled the same way, so keptView may be empty.
    auto stackOf = [&](const std::string& viewName) -> std::string {
        auto guid = viewer.viewGuids.find(viewName);
        if (guid == viewer.viewGuids.end()) return {};
        auto shown = viewer.stackOfView.find(guid->second);
        return shown != viewer.stackOfView.end() ? shown->second : std::string();
    };
    // The order is the preference: the view that is kept, then the cells of the old layout, then
    // the 2D views of the new one, which may still hold a stack from an earlier layout.
    std::vector<std::string> sources{keptView};
    sources.insert(sources.end(), viewer.cellViews.begin(), viewer.cellViews.end());
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].type == "2d") sources.push_back(views[i]);
    }
    auto source = std::find_if(sources.begin(), sources.end(), [&](const std::string& view) {
        return !stackOf(view).empty() && session.views.count(view) != 0;
    });
    // No view shows a stack, as in a new session, so there is nothing to carry and the projections
    // stay empty.
    if (source == sources.end()) return;
    const std::string stack = stackOf(*source);
    // Taken as a copy, because the loop below writes to session.views and may add entries to it.
    const ViewState shown = session.views[*source].state;
    for (size_t i = 0; i < cells.size(); ++i) {
        // 2D cells keep whatever they had. A projection that already shows this stack is left
        // alone, so only those with another stack or none are reset.
        if (cells[i].type == "2d" || stackOf(views[i]) == stack) continue;
        // Starts from a default state and takes over only the picture source, the slices, the slab
        // and the window. Turn and zoom are left at their defaults.
        ViewState state;
        state.variant = shown.variant;
        state.segments = shown.segments;
        state.firstSlice = shown.firstSlice;
        state.lastSlice = shown.lastSlice;
        state.slice = shown.slice;
        state.slabSlices = shown.slabSlices;
        state.windowWidth = shown.windowWidth;
        state.windowCenter = shown.windowCenter;
        SessionView& view = session.views[views[i]];
        view.state = state;
        // state and shown are set together, so the view starts with nothing pending between the
        // two.
        view.shown = state;
        view.dragButtons = 0;
        viewer.stackOfView[viewer.viewGuids[views[i]]] = stack;
        for (auto& [number, connection] : session.connections) {
            auto subscription = connection->views.find(views[i]);
            if (subscription != connection->views.end()) {
                subscription->second.dirty = true;
                subscription->second.interactiveNext = false;
                // Marks the next picture as the first one of a newly shown stack, as showStack
                // does.
                subscription->second.firstFrame = true;
            }
        }
    }
}

// The change to a named layout, in one script: its cells, the views they show (inserted when new), the
// layout's name and a new text at "/Layout/Changed". `keepView` (a view guid) stays in the first cell.
// Answers an error text, or nothing.
std::optional<std::string> changeLayout(Session& session, const std::string& name, const std::string& keepView,
                                        DiffScriptBuilder& diff) {
    // The error returns all come before the first change to the session, so a refused layout
    // leaves everything as it was. After that the views, the guids and the session's notes on the
    // layout are changed directly, while the state document changes only when the caller applies
    // `diff`; a caller must not discard the script.
    ViewerSession& viewer = session.viewer;
    std::vector<LayoutCell> cells;
    std::vector<std::string> views; // per cell
    // Searches the name table backwards. An unknown guid gives an empty name, which the branches
    // below treat as no view or as an error.
    auto nameOfGuid = [&](const std::string& guid) -> std::string {
        for (const auto& [viewName, viewGuid] : viewer.viewGuids) {
            if (viewGuid == guid) return viewName;
        }
        return {};
    };
    if (name == "Full Screen") {
        // Full Screen itself leaves a single cell, so asking for it twice in a row is refused the
        // second time. The way back is to ask for a named layout.
        if (viewer.cellViews.size() < 2) return "Full Screen needs a layout of several cells";
        // With no view named, the first cell is enlarged. A guid that is not known gives an empty
        // name, which the next check turns into an error.
        std::string enlarged = keepView.empty() ? viewer.cellViews.front() : nameOfGuid(keepView);
        if (std::find(viewer.cellViews.begin(), viewer.cellViews.end(), enlarged) == viewer.cellViews.end()) {
            return "Full Screen needs a view of the layout";
        }
        // Full Screen has no fixed cell type: it takes over the type of the enlarged view, which
        // also decides whether carryStackIntoProjections passes over it.
        std::string type = stateText(session, viewPath(viewer.viewGuids[enlarged]) + "/Type");
        // The order of the numbers is x0, x1, y0, y1, so this cell covers the full width and
        // height.
        cells.push_back(LayoutCell{0, 1, 0, 1, type, enlarged});
        views.push_back(enlarged);
    } else {
        auto made = layoutCells(name);
        if (!made) return "Unknown layout " + name;
        cells = *made;
        std::string kept = nameOfGuid(keepView);
        // Only 2D views can be kept, because the 3D and MIP/MPR cells have fixed views. For any
        // other kept view the 2D cells are numbered from the start.
        if (kept.rfind("/Single2DView", 0) != 0) kept.clear();
        std::vector<std::string> used;
        int next = 1;
        for (const LayoutCell& cell : cells) {
            std::string view = cell.viewName;
            if (cell.type == "2d") {
                // The first 2D cell gets the kept view and the others get the lowest free numbers.
                // For "2x2" with "/Single2DView2" kept, the cells show views 2, 1, 3 and 4: the
                // loop reaches number 2 for the third cell, finds it in use and goes on.
                if (!kept.empty() && used.empty()) {
                    view = kept;
                } else {
                    do {
                        view = twoDViewName(next++);
                    } while (std::find(used.begin(), used.end(), view) != used.end() || view == kept);
                }
                used.push_back(view);
            }
            // views must have one entry per cell, since the code below and
            // carryStackIntoProjections read both lists with the same index.
            views.push_back(view);
        }
    }

    Value list;
    for (size_t i = 0; i < cells.size(); ++i) {
        const LayoutCell& cell = cells[i];
        // A view keeps its guid for the whole session once it has been shown. A view that left the
        // layout stays in the view list, and when it comes back it is found with its earlier
        // stack.
        auto known = viewer.viewGuids.find(views[i]);
        std::string guid;
        if (known == viewer.viewGuids.end()) {
            guid = randomGuidText();
            // Recorded at once, because carryStackIntoProjections looks up the guid of every view
            // in the new layout.
            viewer.viewGuids[views[i]] = guid;
            Value entry;
            xml::addChild(entry.root(), "Type", cell.type);
            xml::addChild(entry.root(), "ViewName", views[i]);
            if (cell.type == "2d") {
                // Created empty, so that the later changes of the selected stack have an element
                // to write to. The name must match selectedStackPath.
                xml::addChild(entry.root(), viewer.imageStacks ? "SelectedImageStack" : "SelectedVolume");
                xml::addChild(entry.root(), "CurrentSopInstanceUid");
            }
            diff.inserted(viewPath(guid), entry.root());
        } else {
            guid = known->second;
        }
        xmlNode* imageCell = xml::addChild(list.root(), "ImageCell");
        xml::addChild(imageCell, "ViewGuid", guid);
        // Cells get new guids with every layout change, even when their view stays the same. A
        // CellGuid from an earlier layout then matches no cell, and commandView answers it with an
        // empty view unless it happens to name a view.
        if (viewer.reifiedLayouts) xml::addChild(imageCell, "CellGuid", randomGuidText());
        xml::addChild(imageCell, "x0", number(cell.x0));
        xml::addChild(imageCell, "x1", number(cell.x1));
        xml::addChild(imageCell, "y0", number(cell.y0));
        xml::addChild(imageCell, "y1", number(cell.y1));
    }
    // The cell list follows the entries of the new views in the script, so the views it names are
    // already there when it is applied.
    diff.inserted("/Layout/ImageCellList", list.root());
    // Has to run while viewer.cellViews still lists the old cells.
    carryStackIntoProjections(session, keepView.empty() ? "" : nameOfGuid(keepView), cells, views);
    diff.modifiedText("/Layout/CurrentLayoutName", name);
    // Placed last in the script: a client that waits for this text finds the cells, the views and
    // the name already changed.
    diff.modifiedText("/Layout/Changed", std::to_string(++viewer.changes));
    viewer.layoutName = name;
    viewer.cellViews = views;
    return std::nullopt;
}

// The parts of the initial state that are the same for every viewer session.
const char* const kViewerState = R"(<ApplicationState>
<AppStatus>Ready</AppStatus>
<Application>ImageViewer</Application>
<MetadataDisplay>0</MetadataDisplay>
<MetadataFontSize>12</MetadataFontSize>
<ResponseWaitTime>2000</ResponseWaitTime>
<Layout><CurrentLayoutName/><Changed>0</Changed><ImageCellList/></Layout>
<ViewList/>
<Single2DView><Enabled>1</Enabled><Available>1</Available><CompassRose>0</CompassRose><ShowGspsData>False</ShowGspsData><InteractionMode>Navigate</InteractionMode><Annotation><Type/></Annotation></Single2DView>
<Single3DView><Enabled>1</Enabled><Available>1</Available><CompassRose>0</CompassRose><Lens>0</Lens><InteractionMode>Navigate</InteractionMode></Single3DView>
<MipMprView><Enabled>1</Enabled><Available>1</Available><CompassRose>0</CompassRose><Slab><Enabled>0</Enabled><Thickness>0</Thickness><SlabAtThickness>0</SlabAtThickness><ThicknessControlVisible>0</ThicknessControlVisible></Slab><Extents><Enabled>0</Enabled></Extents><Cine><ControlVisible>0</ControlVisible></Cine><OrthoPanes><Visible>1</Visible></OrthoPanes><InteractionMode>Navigate</InteractionMode></MipMprView>
<SubsetSelector><Max>128</Max></SubsetSelector>
<ViewLinkInfo><Position><Enabled>0</Enabled></Position><SliceNumber><Enabled>0</Enabled></SliceNumber></ViewLinkInfo>
<StudyManager><PatientList/><PatientListChangedAndDataLoadComplete>0</PatientListChangedAndDataLoadComplete></StudyManager>
<TaskList/>
<TaskData/>
<Collaboration><Started>false</Started><HostSharingImages>false</HostSharingImages></Collaboration>
<BenchTestMode><Enabled>0</Enabled></BenchTestMode>
<MinJpegQuality>10</MinJpegQuality>
<MaxJpegQuality>100</MaxJpegQuality>
</ApplicationState>)";

// The presets are written as names only. SelectedIndex is a position in the same list, and
// viewerStateChanged uses it to find the window, so the order of the list must stay the same in
// both places.
void addPresets(xmlNode* root, const char* group, const std::vector<Preset>& list) {
    xmlNode* element = xml::addChild(root, group);
    xmlNode* names = xml::addChild(element, "Presets");
    for (const Preset& preset : list) xml::addChild(names, "Preset", std::string(preset.name));
    xml::addChild(element, "SelectedIndex", std::string("0"));
}

// Writes the full record of a task for its first appearance. The later stages change single fields
// of it by path, so each field they touch has to be created here, even if it is empty. ProgressEnd
// is 100 unless the task's script sets another end.
void writeTaskData(const ViewerTask& task, xmlNode* data) {
    xml::addChild(data, "Type", task.type);
    xml::addChild(data, "State", task.state);
    xml::addChild(data, "Name", task.name);
    xml::addChild(data, "Message", task.message);
    xml::addChild(data, "ProgressEnd", std::string("100"));
    xml::addChild(data, "Progress", number(task.progress));
    xml::addChild(data, "ProgressUnit", std::string("%"));
    xml::addChild(data, "Cancellable", std::string("false"));
    xml::addChild(data, "ViewGuid", task.viewGuid);
    xml::addChild(data, "Result", task.result);
    xml::addChild(data, "ExtendedResult", task.extendedResult);
}

// What a finished task did to the session: the load, select and unload themselves.
void applyTaskEffects(Session& session, const ViewerTask& task, DiffScriptBuilder& diff) {
    // Changes the session directly and adds the matching state changes to `diff`, which the caller
    // applies. A type not named here, such as "ServerTask", has no effect.
    ViewerSession& viewer = session.viewer;
    if (task.type == "LoadData") {
        // A series that is loaded again is not listed twice, but the patient list is still
        // announced anew, so the client sees the load complete.
        if (std::find(viewer.loadedSeries.begin(), viewer.loadedSeries.end(), task.subject) ==
            viewer.loadedSeries.end()) {
            viewer.loadedSeries.push_back(task.subject);
        }
        patientListChanged(session, diff);
    } else if (task.type == "SelectData") {
        // Handled by the server, which knows the views' subscriptions (showStack).
    } else if (task.type == "UnLoadData") {
        // The subject is a study here, so all its series go together with its whole stack, for
        // which studyOfLoaded gives the same study. heldStacks is not touched: a series that was
        // held back stays so if it is loaded again.
        std::erase_if(viewer.loadedSeries, [&](const std::string& uid) {
            const CatalogueStudy* study = studyOfLoaded(uid);
            return study == nullptr || study->studyInstanceUID == task.subject;
        });
        patientListChanged(session, diff);
        // The views that showed the study show nothing now.
        for (auto shown = viewer.stackOfView.begin(); shown != viewer.stackOfView.end();) {
            const ImageStack* stack = imageStackNamed(shown->second);
            if (stack == nullptr || stack->study->studyInstanceUID != task.subject) {
                ++shown;
                continue;
            }
            std::string viewName = stateText(session, viewPath(shown->first) + "/ViewName");
            auto view = session.views.find(viewName);
            if (view != session.views.end()) {
                view->second.state = ViewState();
                // Says outright that the view is empty. A default state alone would still carry a
                // variant and could name a picture.
                view->second.state.variant = ViewState::kNothingShown;
                view->second.shown = view->second.state;
                for (auto& [number, connection] : session.connections) {
                    auto subscription = connection->views.find(viewName);
                    // The views are marked so that subscribers get the emptied view instead of
                    // keeping the last picture.
                    if (subscription != connection->views.end()) subscription->second.dirty = true;
                }
            }
            diff.modifiedText(selectedStackPath(session, shown->first), "");
            diff.modifiedText(viewPath(shown->first) + "/CurrentSopInstanceUid", "");
            // Erased only after both diffs have used the guid, since erase makes the entry's key
            // invalid.
            shown = viewer.stackOfView.erase(shown);
        }
    }
}

// The cast is needed because paths::resolve takes a pointer to non-const; with `false` it is not
// asked to create anything. A missing field gives an empty text, which counts as not removed and
// as having no right to interact.
std::string userInfoText(const xmlNode* root, const std::string& sessionId, const char* field) {
    xmlNode* element = paths::resolve(const_cast<xmlNode*>(root),
                                      "/Zentile/Collaboration/Sessions/SessionId-" + sessionId + "/UserInfo/" + field,
                                      false);
    return element != nullptr ? trimmed(xml::textOr(element)) : std::string();
}

// Accepts "true" in upper or lower case. Any other text, or no field at all, means that the
// participant is still in the session.
bool isRemoved(const xmlNode* root, const std::string& sessionId) {
    return lower(userInfoText(root, sessionId, "remove")) == "true";
}

// Compares as strings; the end pointer lies one past the last name, as std::end gives it.
bool listed(const char* const* begin, const char* const* end, const std::string& type) {
    return std::find_if(begin, end, [&](const char* name) { return type == name; }) != end;
}

// What a participant may always send: its own connection, views and acknowledgements of what it received.
const char* const kOwnCommands[] = {"ConnectSession", "ConnectView", "ResizeView", "RefreshView", "DisconnectView",
                                    "UpdateEncoderConfiguration", "UpdateSequenceId", "Ping", "ChangeState"};
// What needs the right to interact: input, the views' content, the layout and the data loaded.
const char* const kInteractiveCommands[] = {
    "InputEvent", "ZoomImage", "SelectNextImageCollection", "SelectPreviousImageCollection",
    "UpdateClientViewPosition", "SetMPRTrackedView", "ChangeLayout", "LinkViews", "ShowGspsData",
    "SetConfidentialMetadataVisibility", "SetMetadataLevel", "LoadData", "SelectData", "UnLoadData",
    "SelectClientData"};
// The fields of a participant's user information that only the owner writes (the server writes "jointime").
const char* const kRightsFields[] = {"interact", "remove", "jointime"};
// What everyone's views show, written as plain state: without the right to interact a participant changes none of
// these, whatever path its script names (a whole subtree replaced reaches them too).
const char* const kSharedViewSettings[] = {"/Presets2D/SelectedIndex", "/Presets3D/SelectedIndex",
                                           "/MipMprView/Slab/SlabAtThickness", "/MipMprView/Slab/Thickness",
                                           "/Zentile/FullQuality", "/Zentile/InteractiveQuality"};

// Makes one text out of all the settings, to be compared before and after a change. Each is
// written as its whole element, so a change of attributes or children counts too, and the leading
// "=" or "-" keeps a missing element apart from one that is there.
std::string sharedViewSettings(const xmlNode* root) {
    std::string out;
    for (const char* path : kSharedViewSettings) {
        const xmlNode* node = paths::resolve(const_cast<xmlNode*>(root), path, false);
        out += node ? "=" + xml::toString(node) + "\n" : "-\n";
    }
    return out;
}

} // namespace

// Decides by command type alone and answers the reason for a refusal, or nothing when the command
// may run. Removal is checked before the right to interact, so a removed participant whose
// "interact" is still 1 is held to its own commands. "ChangeState" passes here for everyone; what
// such a script may contain is decided by admitParticipantRights.
std::optional<std::string> participantRefusal(const xmlNode* stateRoot, const std::string& sessionId, bool isOwner,
                                              const std::string& commandType) {
    if (isOwner) return std::nullopt;
    if (isRemoved(stateRoot, sessionId)) {
        // For a removed participant the list works the other way round: what is not on it is
        // refused, including types unknown here.
        if (listed(std::begin(kOwnCommands), std::end(kOwnCommands), commandType)) return std::nullopt;
        return std::string("it was removed from the session");
    }
    // Only the exact text "1" gives the right. A type that is on neither list passes, so a new
    // command that alters what others see has to be added to kInteractiveCommands.
    if (userInfoText(stateRoot, sessionId, "interact") != "1" &&
        listed(std::begin(kInteractiveCommands), std::end(kInteractiveCommands), commandType)) {
        return std::string("it has not been given the right to interact");
    }
    return std::nullopt;
}

// Tries each diff on a copy of the state and compares what matters before and after, instead of
// judging by path alone; a diff that replaces a parent element is caught that way too. The result
// is null when nothing was dropped, and the script can then be used as it came. Otherwise it is a
// new script with the admitted diffs in their order, which may be empty.
xml::Doc admitParticipantRights(const xmlNode* stateRoot, const xmlNode* diffScript, const std::string& sessionId,
                                int connectionNumber) {
    // Both are read from the state before the script. The script cannot change them for its own
    // later diffs, since a diff that alters these fields is dropped.
    const bool removed = isRemoved(stateRoot, sessionId);
    const bool mayInteract = userInfoText(stateRoot, sessionId, "interact") == "1";
    const std::string ownEntry = "/Zentile/Collaboration/Sessions/SessionId-" + sessionId;
    // A participant's own places are its session entry and its "SessionId-" element six levels
    // down under "/Zentile/Collaboration/Views". The slash added to the prefix keeps participant 1
    // from matching the entry of participant 12.
    auto isOwn = [&](const std::string& path) {
        if (path == ownEntry || path.rfind(ownEntry + "/", 0) == 0) return true;
        auto parts = paths::components(path);
        return parts.size() >= 6 && parts[0] == "Zentile" && parts[1] == "Collaboration" && parts[2] == "Views" &&
               parts[4] == "Sessions" && parts[5] == "SessionId-" + sessionId;
    };
    // The line break after each field keeps the values apart, so moving text from one field to the
    // next still shows as a difference. Surrounding blanks are trimmed and do not count as a
    // change.
    auto rights = [&](const xmlNode* root) {
        std::string out;
        for (const char* field : kRightsFields) out += userInfoText(root, sessionId, field) + "\n";
        return out;
    };
    xml::Doc admitted = xml::newDocument("DiffScript");
    xmlNode* admittedRoot = xmlDocGetRootElement(admitted.get());
    // A full copy of the document, so nothing tried here reaches the session's real state. It
    // gathers the accepted diffs, because a later diff may depend on an element that an earlier
    // one inserts.
    xml::Doc work(xmlCopyDoc(stateRoot->doc, 1));
    bool dropped = false;
    for (const xmlNode* diff : xml::elementChildren(diffScript, "Diff")) {
        // The normalised path is used for the checks and messages, while the diff itself is passed
        // on as it was written.
        std::string path = paths::normalize(trimmed(xml::childText(diff, "Path")));
        auto parts = paths::components(path);
        // What a removed participant writes to its own entry goes on to the checks below, which
        // still keep it from changing its rights.
        if (removed && !isOwn(path)) {
            std::fprintf(stderr, "reference-server: connection %d was removed and may not change %s; not applied\n",
                         connectionNumber, path.c_str());
            dropped = true;
            continue;
        }
        // A shortcut that saves copying the document. The diff is not merged into `work`, which
        // does no harm to the comparison: with the right to interact only the user information is
        // compared, and that lies under "/Zentile". An empty path means the root, which could
        // reach anything, so it is tried in full.
        if (mayInteract && !parts.empty() && parts[0] != "Zentile") {
            xml::appendCopy(admittedRoot, diff); // cannot reach the user information
            continue;
        }
        // Each diff gets a fresh copy of `work`. One that fails half way or is refused is thrown
        // away with its copy, and the next starts from the last accepted state.
        xml::Doc trial(xmlCopyDoc(work.get(), 1));
        xml::Doc single = xml::newDocument("DiffScript");
        xml::appendCopy(xmlDocGetRootElement(single.get()), diff);
        try {
            mergeDiffScript(xmlDocGetRootElement(trial.get()), xmlDocGetRootElement(single.get()));
        } catch (const DiffError&) {
            xml::appendCopy(admittedRoot, diff); // the script as a whole fails when it is applied
            continue;
        }
        // Compares the participant's own rights before and after this one diff. It does not matter
        // whether the diff named the field, its parent or the whole tree.
        if (rights(xmlDocGetRootElement(trial.get())) != rights(xmlDocGetRootElement(work.get()))) {
            std::fprintf(stderr, "reference-server: connection %d may not change its own rights (%s); not applied\n",
                         connectionNumber, path.c_str());
            dropped = true;
            continue;
        }
        // The same comparison for the settings that all views share, made only for those without
        // the right to interact.
        if (!mayInteract &&
            sharedViewSettings(xmlDocGetRootElement(trial.get())) != sharedViewSettings(xmlDocGetRootElement(work.get()))) {
            std::fprintf(stderr,
                         "reference-server: connection %d has not been given the right to interact and may not change "
                         "the views' presets, slab or quality (%s); not applied\n",
                         connectionNumber, path.c_str());
            dropped = true;
            continue;
        }
        // The accepted state becomes the base for the next diff.
        work = std::move(trial);
        xml::appendCopy(admittedRoot, diff);
    }
    // An unchanged script is reported as null rather than as a copy, so the caller can tell
    // whether anything was left out.
    return dropped ? std::move(admitted) : nullptr;
}

// Gives the time in seconds with three decimals, and raises `last` so that no two calls sharing it
// get the same value. The caller keeps `last` between calls.
std::string joinTimeText(double& last) {
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The time is cut to whole milliseconds first and then compared with the last one plus one
    // millisecond. If the last value was 1000.500 and the clock now says 1000.5004, the cut gives
    // 1000.500 again and the result is 1000.501. A clock that was set back is bridged in the same
    // way.
    now = std::max(std::floor(now * 1000) / 1000, last + 0.001);
    last = now;
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", now);
    return text;
}

// Built at the first call and never changed afterwards. This is why the functions below may hand
// out pointers to its elements and other code may keep them.
const std::vector<ImageStack>& imageStacks() {
    static const std::vector<ImageStack> stacks = buildStacks();
    return stacks;
}

// The result is null for an unknown name. Names from commands have to be checked for that, while a
// task without a failure has already had its name checked.
const ImageStack* imageStackNamed(const std::string& name) {
    for (const ImageStack& stack : imageStacks()) {
        if (stack.name == name) return &stack;
    }
    return nullptr;
}

// May return several stacks for one UID, as for the series that is split in two, and returns none
// for a series without pictures. LoadData takes an empty result as a failure.
std::vector<const ImageStack*> imageStacksOfSeries(const std::string& seriesInstanceUID) {
    std::vector<const ImageStack*> out;
    for (const ImageStack& stack : imageStacks()) {
        if (stack.seriesUID == seriesInstanceUID) out.push_back(&stack);
    }
    return out;
}

// Finds the series and the image number behind the slice a view shows. Without segments the slice
// already counts within the series, so slice 95 is image 96. instanceNumber may be null when only
// the series is wanted.
const CatalogueSeries& seriesShown(const ImageStack& stack, const ViewState& state, int* instanceNumber) {
    if (!stack.segments || stack.parts.empty()) {
        if (instanceNumber != nullptr) *instanceNumber = state.slice + 1;
        return *stack.series;
    }
    int within = 0;
    // segmentAt gives the segment and the position within it. The limit keeps the index inside
    // parts, which is not empty here, so the subtraction cannot wrap around.
    const size_t segment = std::min(segmentAt(*stack.segments, state.slice, &within), stack.parts.size() - 1);
    // With segment 1 at offset 0 and a position of 2 within it, this is image 3 of the second
    // series.
    if (instanceNumber != nullptr) *instanceNumber = (*stack.segments)[segment].offset + within + 1;
    return *stack.parts[segment];
}

// Compares the parts as numbers, so "2.10" is later than 2.4. A missing minor part counts as 0,
// and "3" is therefore at least 3.0. A text that does not start with a number is never enough.
bool protocolAtLeast(const std::string& protocol, int major, int minor) {
    int haveMajor = 0;
    int haveMinor = 0;
    if (std::sscanf(protocol.c_str(), "%d.%d", &haveMajor, &haveMinor) < 1) return false;
    return haveMajor != major ? haveMajor > major : haveMinor >= minor;
}

// Checks the form only: 36 characters, with dashes at positions 8, 13, 18 and 23 and hexadecimal
// digits elsewhere. Both cases of letters pass, which is why callers bring the text to lower case
// before comparing.
bool isGuidText(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// The numbers of a cell are x0, x1, y0 and y1 as fractions of the layout's area. In "2x1" the
// first cell takes y from 0.5 to 1 and the second from 0 to 0.5. A 2D cell has no view name here;
// changeLayout assigns one.
std::optional<std::vector<LayoutCell>> layoutCells(const std::string& name) {
    if (name == "1x1") return std::vector<LayoutCell>{{0, 1, 0, 1, "2d", ""}};
    if (name == "1x2") return std::vector<LayoutCell>{{0, 0.5, 0, 1, "2d", ""}, {0.5, 1, 0, 1, "2d", ""}};
    if (name == "2x1") return std::vector<LayoutCell>{{0, 1, 0.5, 1, "2d", ""}, {0, 1, 0, 0.5, "2d", ""}};
    if (name == "2x2") {
        return std::vector<LayoutCell>{{0, 0.5, 0.5, 1, "2d", ""},
                                       {0.5, 1, 0.5, 1, "2d", ""},
                                       {0, 0.5, 0, 0.5, "2d", ""},
                                       {0.5, 1, 0, 0.5, "2d", ""}};
    }
    // The 3D and MIP/MPR cells name their views outright, so the same view comes back with each
    // such layout. "MipMpr" and "MipMpr Thick Slab 1x1" share the thick slab pane, which keeps its
    // guid and its stack when the layout changes between them.
    if (name == "3d 1x1") return std::vector<LayoutCell>{{0, 1, 0, 1, "3d", "/Single3DView"}};
    if (name == "MipMpr Thick Slab 1x1") {
        return std::vector<LayoutCell>{{0, 1, 0, 1, "MipMprThickSlab", "/MipMprView/ThickSlabPane"}};
    }
    if (name == "MipMpr") {
        return std::vector<LayoutCell>{{0, 0.5, 0.5, 1, "MipMprAcquisition", "/MipMprView/AcquisitionPane"},
                                       {0.5, 1, 0.5, 1, "MipMprThickSlab", "/MipMprView/ThickSlabPane"},
                                       {0, 0.5, 0, 0.5, "MipMprOrtho1", "/MipMprView/Ortho1Pane"},
                                       {0.5, 1, 0, 0.5, "MipMprOrtho2", "/MipMprView/Ortho2Pane"}};
    }
    // "Full Screen" ends up here as well if asked for, since it depends on the current layout;
    // changeLayout handles it before calling this function.
    return std::nullopt;
}

// Each entry is a name, a window width and a window centre. "Soft tissue" with 400 and 40 spans
// the values from -160 to 240. The position in the list is what clients select by.
const std::vector<Preset>& presets2D() {
    static const std::vector<Preset> list = {
        {"Soft tissue", 400, 40}, {"Lung", 1500, -600}, {"Bone", 2000, 500}, {"Brain", 80, 40}};
    return list;
}

// The list for the views of type "3d", selected through "/Presets3D/SelectedIndex" in the same way
// as the 2D presets.
const std::vector<Preset>& presets3D() {
    static const std::vector<Preset> list = {{"Default", 400, 40}, {"Vessels", 600, 150}, {"Bone", 2000, 500}};
    return list;
}

// "/MipMprView/Slab/SlabAtThickness" holds a position in this list, not a thickness: index 3
// stands for 10.
const std::vector<double>& slabThicknesses() {
    static const std::vector<double> list = {1, 2, 5, 10, 20, 50};
    return list;
}

// Prepares a new session for the viewer: the protocol's features first, then the missing parts of
// the state, then the first layout. The features must be known before the layout is made, because
// changeLayout asks them whether cells get a guid and which element holds the selected stack.
void Server::setUpViewer(Session& session) {
    ViewerSession& viewer = session.viewer;
    std::string protocol = _application->protocol();
    viewer.enabled = true;
    viewer.reifiedLayouts = protocolAtLeast(protocol, 2, 4);
    viewer.imageStacks = protocolAtLeast(protocol, 3, 0);

    // The viewer's parts of the state, where the initial state does not have them already.
    xmlNode* root = stateRoot(session);
    std::string error;
    xml::Doc parts = xml::parse(kViewerState, error);
    xmlNode* partsRoot = xmlDocGetRootElement(parts.get());
    xmlNode* metadata = xml::addChild(partsRoot, "Metadata");
    for (const std::string& key : metadataKeys()) {
        xmlNode* item = xml::addChild(metadata, "Metadatum");
        xml::addChild(item, "Key", key);
        // Relies on every key from metadataKeys() having a place at the level "Limited", since the
        // result is read without a check.
        xml::addChild(item, "Location", *metadataLocation(key, "Limited"));
    }
    addPresets(partsRoot, "Presets2D", presets2D());
    addPresets(partsRoot, "Presets3D", presets3D());
    // Works on whole top-level elements: one that the initial state already has is left entirely
    // as it is, even if parts inside it are absent.
    for (xmlNode* part : xml::elementChildren(partsRoot)) {
        if (xml::firstChild(root, xml::qualifiedName(part)) == nullptr) xml::appendCopy(root, part);
    }
    // Defaults for the picture quality. The path is first looked up without creating it, so a
    // quality given in the initial state stays.
    for (auto [path, value] : {std::pair{"/Zentile/InteractiveQuality", "50"}, {"/Zentile/FullQuality", "90"}}) {
        if (paths::resolve(root, path, false) == nullptr) {
            xmlNodeSetContent(paths::resolve(root, path, true), BAD_CAST value);
        }
    }
    // The first layout is merged straight into the state instead of being broadcast, as part of
    // setting the session up. It creates the first view and its guid.
    DiffScriptBuilder layout;
    changeLayout(session, "1x1", "", layout);
    mergeDiffScript(root, layout.script());
}

// Handles the commands that belong to the viewer and returns false for the others, so the caller
// can try elsewhere. A malformed command throws std::invalid_argument. A well-formed one that
// cannot succeed, such as loading an unknown series, still becomes a task and ends with the result
// "Failed".
bool Server::viewerCommand(Session& session, const std::shared_ptr<Connection>& connection, const std::string& type,
                           xmlNode* command, Outgoing& outgoing) {
    ViewerSession& viewer = session.viewer;
    // An input event is used up here only if it belongs to a measurement. Otherwise it falls
    // through the types below like any other command.
    if (type == "InputEvent" && measuringInputEvent(session, *connection, command, outgoing)) return true;
    // Without a TaskGuid the server makes one. A finished task keeps its entry until
    // AcknowledgeTask removes it, so its guid cannot be used again before that.
    auto taskGuid = [&] {
        std::string guid = lower(trimmed(xml::childText(command, "TaskGuid")));
        if (guid.empty()) return randomGuidText();
        if (!isGuidText(guid)) throw std::invalid_argument(type + " needs a TaskGuid that is a guid");
        if (viewer.tasks.count(guid) != 0) throw std::invalid_argument(type + " names a task that is running");
        return guid;
    };
    if (type == "LoadData") {
        ViewerTask task;
        task.guid = taskGuid();
        task.type = type;
        task.name = "LoadData";
        task.viewGuid = commandView(session, command);
        std::string seriesUID = trimmed(xml::childText(command, "SeriesInstanceUID"));
        if (seriesUID.empty()) {
            // The data address names the series in its query.
            std::string uri = xml::childText(command, "Uri") + "&" + xml::childText(command, "Identifier");
            // The two fields were joined with "&", so that a value at the end of the Uri does not
            // run into the Identifier. "SeriesInstanceUID=1.2.3&x=y" gives "1.2.3".
            size_t at = uri.find("SeriesInstanceUID=");
            if (at != std::string::npos) {
                size_t begin = at + std::string_view("SeriesInstanceUID=").size();
                // When no "&" follows, find returns npos and the length is larger than what is
                // left, so substr takes everything to the end.
                seriesUID = uri.substr(begin, uri.find('&', begin) - begin);
            }
        }
        task.subject = seriesUID;
        // A study's whole stack loads as a series of its own. The messages a user reads name no identifier.
        const CatalogueSeries* series = catalogue().series(seriesUID);
        // Whether a load can succeed depends on the stacks, not on the catalogue: a whole stack
        // has no series there, and a series may be known but have no pictures.
        const auto stacks = imageStacksOfSeries(seriesUID);
        if (stacks.empty()) {
            task.failure = series == nullptr ? std::string("The series could not be loaded")
                                             : "The series " + series->description + " has no images";
            task.message = "Loading failed";
        } else {
            task.message = "Loading " + (series != nullptr ? series->description : stacks.front()->label);
        }
        // Checked last, so this reason replaces one about the series when both apply.
        if (task.viewGuid.empty()) task.failure = "LoadData names a cell the layout does not have";
        startViewerTask(session, std::move(task), outgoing);
    } else if (type == "SelectData") {
        ViewerTask task;
        task.guid = taskGuid();
        task.type = type;
        task.name = "SelectData";
        task.viewGuid = commandView(session, command);
        task.subject = trimmed(xml::childText(command, "VolumeName"));
        const ImageStack* stack = imageStackNamed(task.subject);
        task.message = "Selecting " + (stack != nullptr ? stack->label : task.subject);
        // A stack whose series is not loaded or is held back is refused in the same words as one
        // that does not exist, since a client has not been shown it.
        if (stack == nullptr || !stacksListed(viewer, stack->seriesUID)) {
            task.failure = "The image stack " + task.subject + " is not loaded";
        } else if (task.viewGuid.empty()) {
            task.failure = "SelectData names a cell the layout does not have";
        } else {
            // The slices asked for, within the stack: "EndSlice" equal to the depth is its last slice.
            auto slice = [&](const char* name, int fallback) {
                // stoi throws for an empty text, for one without a number and for one out of
                // range; all three mean that the fallback is used.
                try {
                    return std::stoi(xml::childText(command, name));
                } catch (const std::exception&) {
                    return fallback;
                }
            };
            // For a depth of 64 with neither field given, the range is 0 to 63, as the fallback 64
            // is cut to the last slice. A StartSlice of 70 gives 63 for both ends. Since the lower
            // limit for `last` is `first`, an EndSlice before the start gives a single slice.
            int first = std::clamp(slice("StartSlice", 0), 0, stack->depth - 1);
            int last = std::clamp(slice("EndSlice", stack->depth), first, stack->depth - 1);
            task.firstSlice = first;
            task.lastSlice = last;
        }
        startViewerTask(session, std::move(task), outgoing);
    } else if (type == "UnLoadData") {
        ViewerTask task;
        task.guid = taskGuid();
        task.type = type;
        task.name = "UnLoadData";
        // The subject is the study's UID, which applyTaskEffects compares with the study of each
        // loaded series and of each stack shown.
        task.subject = trimmed(xml::childText(command, "StudyInstanceUID"));
        task.message = "Unloading";
        bool loaded = std::any_of(viewer.loadedSeries.begin(), viewer.loadedSeries.end(), [&](const std::string& uid) {
            const CatalogueStudy* study = studyOfLoaded(uid);
            return study != nullptr && study->studyInstanceUID == task.subject;
        });
        if (!loaded) task.failure = "The study " + task.subject + " is not loaded";
        startViewerTask(session, std::move(task), outgoing);
    } else if (type == "AcknowledgeTask") {
        std::string guid = lower(trimmed(xml::childText(command, "TaskGuid")));
        auto found = viewer.tasks.find(guid);
        // Answers true in this case as well: the command was understood, even though nothing is
        // removed.
        if (found == viewer.tasks.end() || !found->second.finished) {
            return true; // an unknown or running task: nothing to remove
        }
        // Only now is the task forgotten by the session; its two state entries go in one script.
        viewer.tasks.erase(found);
        DiffScriptBuilder diff;
        diff.removed("/TaskList/GUID-" + guid);
        diff.removed("/TaskData/GUID-" + guid);
        applyAndBroadcast(session, diff.script(), -1, outgoing);
    } else if (type == "SelectNextImageCollection" || type == "SelectPreviousImageCollection") {
        std::string view = commandView(session, command);
        auto shown = viewer.stackOfView.find(view);
        // Does nothing, without an error, when the view is unknown or shows no stack, because
        // there is no place to step from.
        if (view.empty() || shown == viewer.stackOfView.end()) return true;
        // The loaded stacks in turn, from the one the view shows.
        std::vector<const ImageStack*> loaded;
        // The order is that of loading, and within a series that of its stacks. Series that are
        // held back are passed over, so stepping never shows what the patient list hides.
        for (const std::string& uid : viewer.loadedSeries) {
            if (!stacksListed(viewer, uid)) continue;
            for (const ImageStack* stack : imageStacksOfSeries(uid)) loaded.push_back(stack);
        }
        auto at = std::find_if(loaded.begin(), loaded.end(),
                               [&](const ImageStack* stack) { return stack->name == shown->second; });
        // With a single stack there is nowhere to go. The stack shown can also be absent from the
        // list, when its series was held back after it was selected.
        if (loaded.size() < 2 || at == loaded.end()) return true;
        long index = at - loaded.begin();
        long count = static_cast<long>(loaded.size());
        // Going back is done by adding count - 1, which avoids a negative remainder. With three
        // stacks and the first one shown, the previous one is (0 + 2) % 3 = 2, the last.
        index = (index + (type == "SelectNextImageCollection" ? 1 : count - 1)) % count;
        const ImageStack* stack = loaded[static_cast<size_t>(index)];
        // Stepping shows the whole stack, whatever range of slices was selected before, and runs
        // at once without a task.
        showStack(session, view, *stack, 0, stack->depth - 1, outgoing);
    } else if (type == "ZoomImage") {
        viewerZoom(session, *connection, command);
    } else if (type == "SetMPRTrackedView") {
        // The thick slab projects in the orientation of the tracked pane.
        viewer.trackedPane = trimmed(xml::childText(command, "Path"));
        // The orientation matters to the thick slab, but the views of every connection are marked
        // here without looking at their type.
        for (auto& [number, other] : session.connections)
            for (auto& [name, subscription] : other->views) {
                subscription.dirty = true;
                subscription.interactiveNext = false;
            }
    } else if (type == "ChangeLayout") {
        std::string name = trimmed(xml::childText(command, "RequestedLayoutName"));
        DiffScriptBuilder diff;
        // The guid is brought to lower case to match the table of views. An error is thrown before
        // anything has changed, so no script is sent for a refused layout.
        if (auto error = changeLayout(session, name, lower(trimmed(xml::childText(command, "ViewGuid"))), diff)) {
            throw std::invalid_argument(*error);
        }
        applyAndBroadcast(session, diff.script(), -1, outgoing);
    } else if (type == "LinkViews") {
        std::string linkType = trimmed(xml::childText(command, "LinkType"));
        std::string path = linkType == "PositionLinking"        ? "/ViewLinkInfo/Position/Enabled"
                           : linkType == "RelativeSliceLinking" ? "/ViewLinkInfo/SliceNumber/Enabled"
                                                                : "";
        if (path.empty()) throw std::invalid_argument("LinkViews needs a LinkType of PositionLinking or RelativeSliceLinking");
        DiffScriptBuilder diff;
        // Only "1" turns the link on; any other text, and a missing field, turns it off.
        diff.modifiedText(path, trimmed(xml::childText(command, "Enable")) == "1" ? "1" : "0");
        applyAndBroadcast(session, diff.script(), -1, outgoing);
    } else if (type == "SetMetadataLevel") {
        // The places of the overlay's items come from the level from now on; every picture shows them at once.
        // "/Metadata" stays as it is: a client that is told of a change there applies its level again.
        const std::string level = trimmed(xml::childText(command, "MetadataLevel"));
        // Asked with an empty key just to test the level: no result means that the level is
        // unknown. The check comes before the level is stored, so the old one stays in force after
        // an error.
        if (!metadataLocation("", level)) throw std::invalid_argument("SetMetadataLevel needs Off, Limited or Full");
        viewer.metadataLevel = level;
        redrawAllViews(session);
    } else if (type == "SetConfidentialMetadataVisibility") {
        // Everything except "0" makes the metadata visible, including a command without the field.
        viewer.confidentialVisible = trimmed(xml::childText(command, "Visible")) != "0";
        redrawAllViews(session);
    } else if (type == "ShowGspsData") {
        std::string enable = lower(trimmed(xml::childText(command, "Enable")));
        DiffScriptBuilder diff;
        // Accepts "true" in any case or "1", and writes "True" or "False" as the initial state
        // spells it.
        diff.modifiedText("/Single2DView/ShowGspsData", enable == "true" || enable == "1" ? "True" : "False");
        applyAndBroadcast(session, diff.script(), -1, outgoing);
    } else if (clientViewCommand(session, type, command, outgoing)) {
    } else {
        // Reached only after clientViewCommand, in the condition above, has also declined the
        // command.
        return false;
    }
    return true;
}

// Records the task and runs its stage 0 before returning, so its first script is already in
// `outgoing` when the command is done. The later stages come from runViewerClock.
void Server::startViewerTask(Session& session, ViewerTask task, Outgoing& outgoing) {
    ViewerSession& viewer = session.viewer;
    // A script set through the control address applies to one task only, the next one started, and
    // is then cleared.
    if (viewer.nextTask) {
        task.script = *viewer.nextTask;
        viewer.nextTask.reset();
    }
    // Copied first, because the task is moved from in the next line and the guid is needed twice
    // after that.
    std::string guid = task.guid;
    viewer.tasks[guid] = std::move(task);
    advanceViewerTask(session, guid, 0, outgoing);
}

// A stepMs of 0 is a real value and makes the step due at once; a negative one means the default.
// The step holds the session's key and the task's guid instead of pointers, since either may be
// gone when it is due. runViewerClock reads the steps under _mutex, so callers have to hold it.
void Server::scheduleViewerStep(const Session& session, const ViewerTask& task, int stage) {
    int stepMs = task.script.stepMs >= 0 ? task.script.stepMs : kDefaultStepMs;
    _viewerSteps.emplace(Clock::now() + std::chrono::milliseconds(stepMs), ViewerStep{session.key, task.guid, stage});
    // Wakes the clock thread, which may be waiting for a later step or without any time limit.
    _viewerStepsChanged.notify_all();
}

// A task's steps, each a diff script of its own: listed NotStarted (0), IndefiniteProgress (1),
// FiniteProgress (2), what it does (3), Finished with its result (4). An unfinished task leaves the list
// at step 3 instead.
void Server::advanceViewerTask(Session& session, const std::string& guid, int stage, Outgoing& outgoing) {
    auto found = session.viewer.tasks.find(guid);
    // The task may have been removed since this stage was scheduled; the chain of stages then ends
    // here.
    if (found == session.viewer.tasks.end()) return;
    ViewerTask& task = found->second;
    const std::string dataPath = "/TaskData/GUID-" + guid;
    const bool load = task.type == "LoadData";
    // Either of the two values is enough to switch to the detailed progress, with messages and an
    // end of its own.
    const bool scriptedProgress = task.script.progress || task.script.progressEnd;
    DiffScriptBuilder diff;
    switch (stage) {
    // The data is inserted before the list entry, so that whoever follows the list finds the data
    // already there.
    case 0: {
        Value data;
        writeTaskData(task, data.root());
        diff.inserted(dataPath, data.root());
        Value listed;
        xml::addChild(listed.root(), "GUID", guid);
        diff.inserted("/TaskList/GUID-" + guid, listed.root());
        if (load) diff.modifiedText("/AppStatus", "Loading");
        break;
    }
    case 1:
        task.state = "IndefiniteProgress";
        diff.modifiedText(dataPath + "/State", task.state);
        // Writes the plain message again, as part of the sequence of messages that a scripted task
        // goes through.
        if (scriptedProgress) diff.modifiedText(dataPath + "/Message", task.message);
        break;
    case 2:
        task.state = "FiniteProgress";
        // If only an end was scripted, the progress starts at 0; with nothing scripted it is 50 of
        // the usual 100.
        task.progress = task.script.progress.value_or(scriptedProgress ? 0 : 50);
        diff.modifiedText(dataPath + "/State", task.state);
        diff.modifiedText(dataPath + "/Progress", number(task.progress));
        if (scriptedProgress) {
            // With the message "Loading", a progress of 3 and an end of 12, the client reads
            // "Loading (3 of 12)".
            double end = task.script.progressEnd.value_or(100);
            diff.modifiedText(dataPath + "/ProgressEnd", number(end));
            diff.modifiedText(dataPath + "/Message",
                              task.message + " (" + number(task.progress) + " of " + number(end) + ")");
        }
        break;
    case 3:
        if (scriptedProgress && !task.script.unfinished) {
            // Back to an open end while the effect is made.
            task.state = "IndefiniteProgress";
            diff.modifiedText(dataPath + "/State", task.state);
            diff.modifiedText(dataPath + "/Message", task.message);
        }
        // Takes the task away as if it had vanished: no result is written and no effect takes
        // place. The function returns here because `task` refers to the erased entry and must not
        // be used again, and because no further stage may be scheduled.
        if (task.script.unfinished) {
            diff.removed("/TaskList/GUID-" + guid);
            diff.removed(dataPath);
            // Stage 0 set this to "Loading"; the stage that would normally set it back is not
            // reached.
            if (load) diff.modifiedText("/AppStatus", "Ready");
            applyAndBroadcast(session, diff.script(), -1, outgoing);
            session.viewer.tasks.erase(found);
            return;
        }
        // The effect takes place only for a task without a failure. A scripted result other than
        // "Complete" prevents it too, unless an extended result is given, which stands for a task
        // that did its work but has something to report.
        if (task.failure.empty() && (task.script.result == "Complete" || !task.script.extendedResult.empty())) {
            if (task.type == "SelectData") {
                // The pointer can be used without a check: SelectData records a failure when the
                // name is unknown, and a task with a failure does not get here. showStack sends a
                // script of its own, so this stage may have nothing left to send.
                showStack(session, task.viewGuid, *imageStackNamed(task.subject), task.firstSlice, task.lastSlice,
                          outgoing);
            } else {
                // The effects are added to the script of this stage, so the client receives them
                // before the result.
                applyTaskEffects(session, task, diff);
            }
        }
        break;
    default:
        // Stage 4, the last. The entry stays in the session and in the state until the client
        // acknowledges it, which `finished` now allows.
        task.state = "Finished";
        task.progress = scriptedProgress ? task.script.progressEnd.value_or(100) : 100;
        task.finished = true;
        // A real failure outranks the script: its text becomes the message, and neither the
        // scripted result nor the extended one is used.
        if (!task.failure.empty()) {
            task.result = "Failed";
            task.message = task.failure;
        } else {
            task.result = task.script.result;
            // An empty scripted message leaves the text the task had from the start.
            if (!task.script.message.empty()) task.message = task.script.message;
            task.extendedResult = task.script.extendedResult;
        }
        diff.modifiedText(dataPath + "/State", task.state);
        diff.modifiedText(dataPath + "/Progress", number(task.progress));
        diff.modifiedText(dataPath + "/Result", task.result);
        diff.modifiedText(dataPath + "/Message", task.message);
        diff.modifiedText(dataPath + "/ExtendedResult", task.extendedResult);
        if (load) diff.modifiedText("/AppStatus", "Ready");
        break;
    }
    // Stage 3 can leave the script empty, as for a SelectData without scripted progress; nothing
    // is sent for it then, but the next stage still follows.
    if (!diff.empty()) applyAndBroadcast(session, diff.script(), -1, outgoing);
    if (stage < 4) scheduleViewerStep(session, task, stage + 1);
}

// Puts a stack into a view from the given slices on, for everyone in the session: the view state,
// the note of which stack it shows, the pictures due and the two fields in the view's list entry.
// A guid that the view list does not have is ignored.
void Server::showStack(Session& session, const std::string& viewGuid, const ImageStack& stack, int first, int last,
                       Outgoing& outgoing) {
    std::string viewName = stateText(session, viewPath(viewGuid) + "/ViewName");
    if (viewName.empty()) return;
    // Creates the view's entry if there is none yet, as for a view that no one has connected to.
    SessionView& view = session.views[viewName];
    const ViewState state = stackState(stack, first, last);
    view.state = state;
    view.shown = state;
    view.dragButtons = 0;
    session.viewer.stackOfView[viewGuid] = stack.name;
    // The first picture of the new stack is the end of the time to its first slice.
    for (auto& [number, connection] : session.connections) {
        auto subscription = connection->views.find(viewName);
        if (subscription != connection->views.end()) {
            subscription->second.dirty = true;
            subscription->second.interactiveNext = false;
            subscription->second.firstFrame = true;
        }
    }
    DiffScriptBuilder diff;
    diff.modifiedText(selectedStackPath(session, viewGuid), stack.name);
    int instance = 0;
    // The image named to the clients is the one the view starts at, the middle of the range. For
    // the whole upper stack that is slice 95 and thus image 96 of its series.
    const CatalogueSeries& series = seriesShown(stack, state, &instance);
    diff.modifiedText(viewPath(viewGuid) + "/CurrentSopInstanceUid", instanceUID(series, instance));
    applyAndBroadcast(session, diff.script(), -1, outgoing);
}

// Brings "CurrentSopInstanceUid" in line with the slice that the view is now at. It has no effect
// for a view that the layout never had or that shows no stack.
void Server::viewerSliceChanged(Session& session, const std::string& viewName, Outgoing& outgoing) {
    auto view = session.views.find(viewName);
    auto guid = session.viewer.viewGuids.find(viewName);
    if (view == session.views.end() || guid == session.viewer.viewGuids.end()) return;
    auto shown = session.viewer.stackOfView.find(guid->second);
    const ImageStack* stack = shown != session.viewer.stackOfView.end() ? imageStackNamed(shown->second) : nullptr;
    if (stack == nullptr) return;
    std::string path = viewPath(guid->second) + "/CurrentSopInstanceUid";
    int instance = 0;
    const CatalogueSeries& series = seriesShown(*stack, view->second.state, &instance);
    std::string uid = instanceUID(series, instance);
    // Compared first so that no script goes out to every client when the image is still the same.
    if (stateText(session, path) != uid) {
        DiffScriptBuilder diff;
        diff.modifiedText(path, uid);
        applyAndBroadcast(session, diff.script(), -1, outgoing);
    }
}

namespace {

// The order is part of the logic: viewerStateChanged treats entries 0 and 1 as presets, 2 as the
// slab thickness and everything from 3 on as a reason to redraw. A new path that needs only a
// redraw belongs at the end.
const char* const kWatchedPaths[] = {"/Presets2D/SelectedIndex", "/Presets3D/SelectedIndex",
                                     "/MipMprView/Slab/SlabAtThickness", "/Zentile/FullQuality",
                                     "/MetadataDisplay"};

// A whole number at the start of the text (after blanks), or nothing.
std::optional<long> leadingIndex(const std::string& text) {
    // stol stops at the first character that is not part of the number, so "2 " and "2x" both give
    // 2. It throws when there is no number at the start or when it is too large.
    try {
        return std::stol(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// To be called before a change is applied; its result then goes to viewerStateChanged, which calls
// it again and compares. The values keep the order of kWatchedPaths.
std::vector<std::string> Server::viewerWatchedValues(Session& session) {
    std::vector<std::string> values;
    for (const char* path : kWatchedPaths) values.push_back(stateText(session, path));
    return values;
}

// Compares the values taken before a change with those of now, and carries out what each
// difference means for the views. The paths are ordinary state that clients write, so this is
// where a written value takes effect.
void Server::viewerStateChanged(Session& session, const std::vector<std::string>& before, Outgoing& outgoing) {
    std::vector<std::string> after = viewerWatchedValues(session);
    for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
        if (after[i] == before[i]) continue;
        std::string path = kWatchedPaths[i];
        if (i >= 3) {
            // A new full quality, or the overlay shown or hidden: the views show it at once.
            redrawAllViews(session);
            continue;
        }
        auto index = leadingIndex(after[i]);
        if (i < 2) {
            // A preset chosen: its window goes to the views of its kind.
            const std::vector<Preset>& list = i == 0 ? presets2D() : presets3D();
            // The text stays in the state as it was written, but no view changes. The sign is
            // tested before the cast to an index.
            if (!index || *index < 0 || *index >= static_cast<long>(list.size())) {
                std::fprintf(stderr, "reference-server: %s names no preset; ignored\n", path.c_str());
                continue;
            }
            const Preset& preset = list[static_cast<size_t>(*index)];
            const std::string kind = i == 0 ? "2d" : "3d";
            for (const auto& [viewName, guid] : session.viewer.viewGuids) {
                // Matches the type exactly, so the MIP/MPR panes take part in neither list of
                // presets.
                if (stateText(session, viewPath(guid) + "/Type") != kind) continue;
                auto view = session.views.find(viewName);
                // A listed view without a session entry has no window to set yet.
                if (view == session.views.end()) continue;
                view->second.state.windowWidth = preset.windowWidth;
                view->second.state.windowCenter = preset.windowCenter;
                for (auto& [number, connection] : session.connections) {
                    auto subscription = connection->views.find(viewName);
                    if (subscription != connection->views.end()) {
                        subscription->second.dirty = true;
                        subscription->second.interactiveNext = false;
                    }
                }
            }
        } else {
            // A slab thickness chosen from the fixed list.
            const std::vector<double>& list = slabThicknesses();
            if (!index || *index < 0 || *index >= static_cast<long>(list.size())) {
                std::fprintf(stderr, "reference-server: %s names no slab thickness; ignored\n", path.c_str());
                continue;
            }
            // Turns the index into the real value: index 3 writes "10" to
            // "/MipMprView/Slab/Thickness". That path is not among the watched ones, so this
            // change does not lead back here.
            DiffScriptBuilder diff;
            diff.modifiedText("/MipMprView/Slab/Thickness", number(list[static_cast<size_t>(*index)]));
            applyAndBroadcast(session, diff.script(), -1, outgoing);
            // The thick slab shows the new thickness.
            for (auto& [number, connection] : session.connections)
                for (auto& [name, subscription] : connection->views) {
                    // Only the thick slab depends on the thickness, so the other views are not
                    // drawn again.
                    if (viewTypeOf(session, name) != "MipMprThickSlab") continue;
                    subscription.dirty = true;
                    subscription.interactiveNext = false;
                }
        }
    }
}

// Changes the layout from the control address in the same way as the "ChangeLayout" command. When
// controlSession gives no session, the response is left as that call made it.
void Server::handleControlLayout(const httplib::Request& req, httplib::Response& res) {
    std::string name = req.get_param_value("name");
    std::string view = lower(req.get_param_value("view"));
    // Held to the end of the function, since the session may not change between the change of
    // layout and the sending of it.
    std::lock_guard lock(_mutex);
    Session* session = controlSession(req, res);
    if (session == nullptr) return;
    if (!session->viewer.enabled) {
        res.status = 409;
        res.set_content("The session does not run the viewer (start the server with --viewer)", "text/plain");
        return;
    }
    DiffScriptBuilder diff;
    // A layout that cannot be made is answered with the reason and status 422, and nothing is sent
    // to the clients.
    if (auto error = changeLayout(*session, name, view, diff)) {
        res.status = 422;
        res.set_content(*error, "text/plain");
        return;
    }
    Outgoing outgoing;
    applyAndBroadcast(*session, diff.script(), -1, outgoing);
    flush(*session, outgoing);
    res.status = 200;
    // The name comes from the request, so it is escaped before it goes into the XML.
    res.set_content("<layout name=\"" + xml::escape(name) + "\"/>", "text/xml");
}

// Runs the scheduled steps in order of their time, on a thread of its own, holding _mutex except
// while it waits or renders. Whoever sets _stopping also has to signal _viewerStepsChanged,
// because with no steps waiting there is no time limit to the wait.
void Server::runViewerClock() {
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        // After each wait the loop starts again from the top, so a wake-up without cause does no
        // harm and _stopping is looked at each time.
        if (_viewerSteps.empty()) {
            _viewerStepsChanged.wait(lock);
            continue;
        }
        auto due = _viewerSteps.begin()->first;
        if (Clock::now() < due) {
            // Wakes up early when a step is added, as the new one may be due before the one waited
            // for.
            _viewerStepsChanged.wait_until(lock, due);
            continue;
        }
        // Copied and taken off the list before it runs, because running it usually schedules the
        // next stage in the same list.
        ViewerStep step = _viewerSteps.begin()->second;
        _viewerSteps.erase(_viewerSteps.begin());
        Session* session = findSession(step.sessionKey);
        // The session ended while the step was waiting, so the step is dropped.
        if (session == nullptr) continue;
        // The same list also carries the delayed end of a removed participant's connection; a
        // number other than 0 marks such a step, and it has no task.
        if (step.endConnection != 0) {
            endRemovedConnection(*session, step.endConnection);
            continue;
        }
        Outgoing outgoing;
        try {
            advanceViewerTask(*session, step.taskGuid, step.stage, outgoing);
        } catch (const std::exception& error) {
            // The thread goes on with other steps. The next stage is scheduled at the very end of
            // advanceViewerTask, so a task that throws before that stays at its current stage.
            std::fprintf(stderr, "reference-server: a viewer task failed: %s\n", error.what());
        }
        flush(*session, outgoing);
        std::vector<RenderJob> jobs = collectRenderJobs(*session);
        if (!jobs.empty()) {
            // Rendering runs without the lock, so that commands and other requests are not held up
            // by it. The session may end meanwhile; the pointer is not used afterwards, and the
            // next round looks its session up anew.
            lock.unlock();
            render(std::move(jobs));
            lock.lock();
        }
    }
}

// Serves several purposes by its parameters: holding the cine, holding back or releasing a series'
// stacks, preparing the next collaboration start, starting a task of the server's own, or else
// scripting the next task. The numbers are checked before the lock is taken and before anything
// changes.
void Server::handleControlViewer(const httplib::Request& req, httplib::Response& res) {
    if (req.has_param("holdCine")) return handleControlHoldCine(req, res);
    ViewerTaskScript script;
    script.result = req.has_param("result") ? req.get_param_value("result") : "Complete";
    script.message = req.get_param_value("message");
    script.extendedResult = req.get_param_value("extendedResult");
    script.unfinished = req.get_param_value("unfinished") == "true";
    for (auto [key, field] : {std::pair{"progress", &script.progress}, {"progressEnd", &script.progressEnd}}) {
        if (!req.has_param(key)) continue;
        try {
            size_t used = 0;
            std::string text = req.get_param_value(key);
            double value = std::stod(text, &used);
            // stod stops at the first character it cannot use, so comparing lengths rejects "5x".
            // Infinite, undefined and negative values are rejected as well; the exception thrown
            // here is caught just below and becomes status 400.
            if (used != text.size() || !std::isfinite(value) || value < 0) throw std::invalid_argument(text);
            *field = value;
        } catch (const std::exception&) {
            res.status = 400;
            res.set_content(std::string(key) + " is a number of 0 or more", "text/plain");
            return;
        }
    }
    if (req.has_param("stepMs")) {
        try {
            // Limited to between 0 and one minute. A negative request becomes 0 and so does not
            // turn into the negative value that means the default.
            script.stepMs = std::clamp(std::stoi(req.get_param_value("stepMs")), 0, 60000);
        } catch (const std::exception&) {
            res.status = 400;
            res.set_content("stepMs is a number of milliseconds", "text/plain");
            return;
        }
    }
    std::lock_guard lock(_mutex);
    Session* session = controlSession(req, res);
    if (session == nullptr) return;
    if (!session->viewer.enabled) {
        res.status = 409;
        res.set_content("The session does not run the viewer (start the server with --viewer)", "text/plain");
        return;
    }
    if (req.has_param("holdStacks") || req.has_param("releaseStacks")) {
        // Holding back a series' stacks, or listing them now: no task is scripted.
        const bool hold = req.has_param("holdStacks");
        const std::string uid = trimmed(req.get_param_value(hold ? "holdStacks" : "releaseStacks"));
        // Only series of the catalogue can be held back; the UID of a study's whole stack is not
        // one of them.
        if (catalogue().series(uid, nullptr) == nullptr) {
            res.status = 404;
            res.set_content("holdStacks and releaseStacks name a series of the catalogue", "text/plain");
            return;
        }
        ViewerSession& viewer = session->viewer;
        const bool loaded = std::find(viewer.loadedSeries.begin(), viewer.loadedSeries.end(), uid) !=
                            viewer.loadedSeries.end();
        // Tells whether the set really changed, so holding a series twice or releasing one that
        // was not held sends nothing.
        const bool changed = hold ? viewer.heldStacks.insert(uid).second : viewer.heldStacks.erase(uid) > 0;
        // A series that is not loaded is not in the patient list, so there is nothing to announce.
        // Holding it still counts, and a later load lists it with an empty "VolumeList".
        if (changed && loaded) {
            Outgoing outgoing;
            DiffScriptBuilder diff;
            patientListChanged(*session, diff);
            applyAndBroadcast(*session, diff.script(), -1, outgoing);
            flush(*session, outgoing);
        }
        res.status = 200;
        res.set_content(std::string(hold ? "<held" : "<released") + " series=\"" + uid + "\" loaded=\"" +
                            (loaded ? "true" : "false") + "\"/>",
                        "text/xml");
        return;
    }
    std::string answer = "<scripted/>";
    if (req.has_param("startCollaboration")) {
        // The answer to the next "StartCollaboration": no share address, or one without "/share/".
        const std::string start = req.get_param_value("startCollaboration");
        if (start != "noShareUrl" && start != "noSharePath") {
            res.status = 400;
            res.set_content("startCollaboration is noShareUrl or noSharePath", "text/plain");
            return;
        }
        // Here the task script read above is not used and a script set earlier stays in place.
        session->viewer.nextCollaborationStart = start;
    } else if (req.get_param_value("foreign") == "true") {
        // A task that no client started, run at once.
        ViewerTask task;
        // This task does not pass through startViewerTask, so it uses the script from this very
        // request and leaves one waiting for the next client task untouched. Its type matches no
        // effect and it does not change "/AppStatus", but it goes through the same stages and
        // waits to be acknowledged.
        task.guid = randomGuidText();
        task.type = "ServerTask";
        task.name = "ServerTask";
        task.message = "Preparing the server";
        task.script = script;
        Outgoing outgoing;
        std::string guid = task.guid;
        session->viewer.tasks[guid] = std::move(task);
        advanceViewerTask(*session, guid, 0, outgoing);
        flush(*session, outgoing);
        answer = "<started task=\"" + guid + "\"/>";
    } else {
        // Kept until a task starts and takes it. A second request before that replaces the first.
        session->viewer.nextTask = script;
    }
    res.status = 200;
    res.set_content(answer, "text/xml");
}

} // namespace refserver
