/*
 * Turns the data of the study on screen into short lines of text and paints them along the edges
 * of a picture. overlayTexts finds out which keys are placed where, from a level's column in a
 * fixed table or from the session's state tree, and gets the words from itemTexts. drawOverlay
 * then sets the finished lines into a pixel buffer. The two halves share only the list of
 * OverlayText, so the drawing needs neither the state tree nor the catalogue.
 */
#include "Overlay.h"

#include "Catalogue.h"
#include "StateTree.h"
#include "TextFont.h"
#include "Xml.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace refserver {

namespace {

// One row of the table below: a key, its place at two of the levels, and whether it is hidden with
// the confidential items. The level Off needs no column because it gives "0" for every key.
struct KeyPlaces {
    const char* key;
    const char* full;    // at the level Full
    const char* limited; // at the level Limited
    bool confidential;   // the patient's and the study's identity
};

// The order counts: metadataKeys hands it out, and with a level set it is also the order in which
// lines stack up at a place. A key with "%" in it is one item made from several values and is
// compared as a whole. A new key needs a branch in itemTexts too, or it draws nothing.
const KeyPlaces kKeyPlaces[] = {
    {"InstitutionName", "2", "0", true},
    {"AccessionNumber", "2", "0", true},
    {"PatientsName", "2", "0", true},
    {"PatientID", "2", "0", true},
    {"PatientsBirthDate%PatientsAge%PatientsSex", "2", "0", true},
    {"StudyDate", "2", "0", true},
    {"StudyTime", "2", "0", true},
    {"ImageType", "1", "0", false},
    {"#SLICENUMBER", "1", "2", false},
    {"SeriesNumber", "1", "2", false},
    {"InstanceNumber", "1", "2", false},
    {"FrameNumber", "1", "2", false},
    {"SeriesDescription", "1", "0", false},
    {"SliceThickness", "1", "0", false},
    {"SeriesDate", "1", "0", false},
    {"#COMPRESSION_INFO", "1", "2", false},
    {"#UNSUPPORTED", "1", "2", false},
    {"PixelSpacingCalibrationType", "3", "0", false},
    {"PixelSpacingCalibrationDescription", "3", "0", false},
    {"PixelSpacingCalibrationMessage", "3", "0", false},
    {"PixelSpacingCalibrationError", "3", "2", false},
    {"Modality", "3", "0", false},
    {"Manufacturer", "3", "0", false},
    {"ManufacturersModelName", "3", "0", false},
    {"ContrastBolusAgent", "3", "0", false},
    {"KVP%Kvp%XRayTubeCurrent", "3", "0", false},
    {"MagneticFieldStrength", "3", "0", false},
    {"EchoNumbers%EchoTime%EchoTrainLength%FlipAngle", "3", "0", false},
    {"Rows%Columns", "3", "0", false},
    {"#WINDOWLEVEL", "3", "2", false},
};

const KeyPlaces* placesOf(const std::string& key) {
    for (const KeyPlaces& places : kKeyPlaces)
        if (key == places.key) return &places;
    return nullptr;
}

// "yyyyMMdd" as "yyyy-MM-dd"; other text as it is.
std::string dateText(const std::string& date) {
    // Only the length is tested, so "20240610" becomes "2024-06-10" and a shorter or empty date
    // passes through.
    if (date.size() != 8) return date;
    return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
}

std::string timeText(const std::string& time) {
    // Text after the sixth character, such as a fraction of a second, is dropped: "142530.5" gives
    // "14:25:30".
    if (time.size() < 6) return time;
    return time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2);
}

// "FAMILY^GIVEN^MIDDLE" as "FAMILY, GIVEN MIDDLE".
std::string personName(const std::string& name) {
    size_t first = name.find('^');
    if (first == std::string::npos) return name;
    std::string rest = name.substr(first + 1);
    std::replace(rest.begin(), rest.end(), '^', ' ');
    return name.substr(0, first) + ", " + rest;
}

// Whole years from the birth date to the study's date, both "yyyyMMdd".
std::optional<int> ageAt(const std::string& birth, const std::string& at) {
    if (birth.size() != 8 || at.size() != 8) return std::nullopt;
    try {
        int years = std::stoi(at.substr(0, 4)) - std::stoi(birth.substr(0, 4));
        // The "MMdd" tails have equal length, so comparing them as text orders them as dates. Born
        // 19800615 and examined 20240610: 2024 - 1980 = 44, and "0610" < "0615" takes one off,
        // which leaves 43.
        if (at.substr(4) < birth.substr(4)) --years;
        // A study dated before the birth gives no age rather than a negative one.
        return years >= 0 ? std::optional<int>(years) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string formatted(const char* pattern, double value) {
    // snprintf cuts a longer text to fit these 64 bytes.
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The lines of one item (none when the study has nothing for it).
std::vector<std::string> itemTexts(const std::string& key, const ImageStack& stack, const ViewState& state,
                                   bool slice) {
    int instance = 0;
    const CatalogueSeries& series = seriesShown(stack, state, &instance);
    const CatalogueStudy& study = *stack.study;
    // The study holds its patient as an index into the catalogue's list, and it has to be a valid
    // one since the access is not checked.
    const CataloguePatient& patient = catalogue().patients[static_cast<size_t>(study.patient)];
    // Makes an empty text into no line at all, so that a missing value leaves no gap in the stack
    // of lines. The labelled items test the bare value first, otherwise "Acc: " would be drawn
    // alone.
    auto present = [](std::string text) { return text.empty() ? std::vector<std::string>{} : std::vector{text}; };
    if (key == "InstitutionName") return present(series.institution);
    if (key == "AccessionNumber") return present(study.accessionNumber.empty() ? "" : "Acc: " + study.accessionNumber);
    if (key == "PatientsName") return present(personName(patient.name));
    if (key == "PatientID") return present(patient.id.empty() ? "" : "ID: " + patient.id);
    if (key == "PatientsBirthDate%PatientsAge%PatientsSex") {
        std::string text = dateText(patient.birthDate);
        // The age is left out when either date cannot be used, and the rest of the line remains:
        // "1980-06-15 43Y M" becomes "1980-06-15 M" without a usable study date.
        if (auto age = ageAt(patient.birthDate, study.date)) text += " " + std::to_string(*age) + "Y";
        if (!patient.sex.empty()) text += " " + patient.sex;
        return present(text);
    }
    if (key == "StudyDate") return present(dateText(study.date));
    if (key == "StudyTime") return present(timeText(study.time));
    if (key == "SeriesDescription") return present(stack.segments ? series.description : stack.label);
    if (key == "SeriesNumber") return present(series.number.empty() ? "" : "Se: " + series.number);
    if (key == "SeriesDate") return present(dateText(series.date));
    if (key == "Modality") return present(series.modality);
    if (key == "Rows%Columns") return present("256 x 256");
    if (key == "#SLICENUMBER" && slice) {
        // In a stack joined from segments the slice number already counts from the stack's start;
        // otherwise it counts in the volume and the stack's offset has to come off. Slice 45 in a
        // stack of 20 at offset 40 gives 45 - 40 + 1, "Im: 6/20".
        const int first = stack.segments ? 0 : stack.offset;
        return present("Im: " + std::to_string(std::clamp(state.slice - first, 0, stack.depth - 1) + 1) + "/" +
                       std::to_string(stack.depth));
    }
    if (key == "#WINDOWLEVEL") {
        // The one item with two lines; both go to the same place, one under the other.
        return {"W: " + formatted("%.0f", state.windowWidth) + " L: " + formatted("%.0f", state.windowCenter),
                "Zoom: " + formatted("%.2f", state.zoom)};
    }
    // Reached by keys that have a place but no text here, by unknown keys, and by the slice number
    // of a projection.
    return {};
}

} // namespace

const std::vector<std::string>& metadataKeys() {
    // Built once, at the first call, so the reference handed out stays valid for later callers.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> all;
        for (const KeyPlaces& places : kKeyPlaces) all.emplace_back(places.key);
        return all;
    }();
    return keys;
}

std::optional<std::string> metadataLocation(const std::string& key, const std::string& level) {
    // An unknown key is no error: it gets "0", not drawn, at the three known levels.
    const KeyPlaces* places = placesOf(key);
    if (level == "Off") return std::string("0");
    if (level == "Full") return std::string(places != nullptr ? places->full : "0");
    if (level == "Limited") return std::string(places != nullptr ? places->limited : "0");
    return std::nullopt;
}

std::vector<OverlayText> overlayTexts(const xmlNode* stateRoot, const std::optional<std::string>& level,
                                      const ImageStack* stack, const ViewState& state, bool slice,
                                      bool confidentialVisible) {
    std::vector<OverlayText> texts;
    xmlNode* root = const_cast<xmlNode*>(stateRoot);
    if (stack == nullptr || stack->series == nullptr || stack->study == nullptr) return texts;
    xmlNode* display = paths::resolve(root, "/MetadataDisplay", false);
    // A missing or empty value turns the overlay off just as "0" does.
    if (display == nullptr || xml::textOr(display) == "0" || xml::textOr(display).empty()) return texts;
    std::vector<std::pair<std::string, std::string>> places; // key, location
    if (level) {
        // The level has to be one that metadataLocation knows, because its answer is dereferenced
        // at once.
        for (const std::string& key : metadataKeys()) places.emplace_back(key, *metadataLocation(key, *level));
    } else {
        for (xmlNode* item : xml::elementChildren(paths::resolve(root, "/Metadata", false)))
            places.emplace_back(xml::childText(item, "Key"), xml::childText(item, "Location"));
    }
    for (const auto& [key, location] : places) {
        // Lets through exactly the three drawable places. The conversion to a number below and the
        // four counters in drawOverlay rely on this.
        if (location != "1" && location != "2" && location != "3") continue;
        const KeyPlaces* places = placesOf(key);
        // Applies to places from "/Metadata" as well as to those of a level, so a client's own
        // placement cannot bring a hidden item back.
        if (places != nullptr && places->confidential && !confidentialVisible) continue;
        for (std::string& text : itemTexts(key, *stack, state, slice)) {
            texts.push_back(OverlayText{location[0] - '0', std::move(text)});
        }
    }
    return texts;
}

int textScale(int width, int height) {
    // Whole-number division: a shorter side of 768 gives 1 and one of 960 gives 2. Below 480 it
    // would give 0, hence the lower limit.
    return std::max(1, std::min(width, height) / 480);
}

void drawOverlay(std::vector<uint8_t>& pixels, int width, int height, const std::vector<OverlayText>& texts) {
    const int scale = textScale(width, height);
    const int margin = 4 * scale;
    // Two font pixels of space between lines, scaled with the text.
    const int step = (kGlyphHeight + 2) * scale;
    int bottomLines = 0;
    // The bottom block is counted beforehand because its first line can only be placed once its
    // height is known.
    for (const OverlayText& text : texts) bottomLines += text.place == 3;
    // The next free line of each place, indexed by the place itself; index 0 is unused by what
    // overlayTexts returns.
    int line[4] = {0, 0, 0, 0};
    for (const OverlayText& text : texts) {
        const int n = line[text.place]++;
        int x = margin;
        int y = margin + n * step;
        // Aligned at the right edge by measuring each text, so lines of different length end
        // together.
        if (text.place == 2) x = width - margin - textWidth(text.text, scale);
        // The lines read downwards and the last one ends at the margin: of three, the first starts
        // 3 steps above it and the last 1 step.
        if (text.place == 3) y = height - margin - (bottomLines - n) * step;
        drawText(pixels, width, height, x, y, text.text, scale);
    }
}

} // namespace refserver
