#pragma once
// Measurements on the imaging viewer's 2D views. While "/Single2DView/InteractionMode" is "Measure", a button-1
// drag places a measurement of the kind "/Single2DView/Annotation/Type" names, a press on a handle drags that
// handle, and the values of the measurement placed or grabbed last (the selected one) are written under
// "/Single2DView/Annotation/Measurement/..." while the drag goes on. The server's side is in Measuring.cpp
// (Server::measuringInputEvent); these are the pieces that need no session.
//
// A measurement belongs to the slice (and the series' picture) it was placed on: it is drawn into that slice's
// pictures only, and only there can its handles be grabbed. Its points are kept in slice pixels, so that it
// follows zoom and pan and every client's picture size.
#include "Rendering.h"

#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace refserver {

// A place in the slice: the phantom's pixels before a series' turn, (0, 0) its top left corner.
struct SlicePoint {
    double x = 0;
    double y = 0;
};

struct Measurement {
    int id = 0;
    std::string type;  // "LinearMeasurement", "ROIMeasurement", "PointMeasurement", "AngleMeasurement",
                       // "CobbAngleMeasurement"
    int slice = 0;
    int variant = ViewState::kPlainPhantom;
    // Linear: the two ends; ROI: two opposite corners of the rectangle its ellipse fills; point: the point;
    // angle: one end, the vertex, the other end; Cobb angle: the two ends of each of its two lines.
    std::vector<SlicePoint> points;
    bool complete = true;  // an angle or a Cobb angle waits for its second drag
    // What the state carries for it, in order: the children of its element under the measurement subtree.
    std::vector<std::pair<std::string, std::string>> values;
};

// A view's measurements and the drag that moves one of them.
struct ViewMeasurements {
    std::vector<Measurement> list;
    int selected = 0;     // id of the selected measurement, 0: none
    int dragged = 0;      // id of the measurement a button-1 drag moves, 0: no such drag
    size_t draggedPoint = 0;
    int nextId = 1;
};

// The millimetres of one slice pixel: the fixed pixel spacing of every series.
inline constexpr double kMeasurePixelSpacing = 1.5;

// Whether the annotation type is one the server measures.
bool isMeasurementType(const std::string& type);

// The element under "/Single2DView/Annotation/Measurement" that carries a type's values ("Linear", "ROI",
// "Point", "Angle" for both angles).
std::string measurementElement(const std::string& type);

// The measurement's values from its points, over the phantom as the view state shows it.
void computeMeasurementValues(Measurement& measurement, const ViewState& state);

// The value lines drawn beside a measurement, in the units its values name (none before it has values).
std::vector<std::string> measurementLabel(const Measurement& measurement);

// Draws the measurements of the slice the state shows into a grey picture of the view (white lines, the handles
// as small squares, filled for the selected measurement).
void drawMeasurements(std::vector<uint8_t>& pixels, int width, int height, const ViewState& state,
                      const ViewMeasurements& measurements);

// A view's measurements as children of its element in /_control/sessions:
// <measurement id type slice complete selected points="x,y x,y"><value name>text</value>…</measurement>.
void writeMeasurements(xmlNode* view, const ViewMeasurements& measurements);

// The JPEG quality a viewer session's picture is encoded at: "/Zentile/InteractiveQuality" for an interactive
// picture, "/Zentile/FullQuality" for a full-quality one, while the state holds a whole number from 1 to 100;
// else `fallback` (the view's encoder configuration).
int viewerJpegQuality(const xmlNode* stateRoot, bool interactive, int fallback);

} // namespace refserver
