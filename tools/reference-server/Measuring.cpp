// Measure mode on the imaging viewer's 2D views: placing, dragging, selecting and deleting measurements, their
// values in the state, the cursor over their handles, and their lines in the pictures.
#include "Measuring.h"

#include "Server.h"
#include "StateTree.h"
#include "Overlay.h"
#include "TextFont.h"
#include "Volume.h"
#include "Xml.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace refserver {

namespace {

constexpr const char* kModePath = "/Single2DView/InteractionMode";
constexpr const char* kTypePath = "/Single2DView/Annotation/Type";
constexpr const char* kMeasurementPath = "/Single2DView/Annotation/Measurement";
constexpr const char* kDefaultType = "LinearMeasurement";
constexpr double kHandleRadius = 8;  // picture pixels within which a press or a hover meets a handle
constexpr int kHandleSide = 5;       // picture pixels
constexpr int kDeleteKey = 46;
constexpr double kPi = 3.14159265358979323846;

// Text beyond 63 characters is cut off by snprintf instead of overrunning the buffer, so the
// patterns passed here should produce short text.
template <typename... Values>
std::string format(const char* pattern, Values... values) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// A missing element and an empty one both give an empty string. A caller that must tell them apart
// has to resolve the path itself, as publish does below.
std::string stateText(const Session& session, const std::string& path) {
    xmlNode* element = paths::resolve(xmlDocGetRootElement(session.state.get()), path, false);
    return element != nullptr ? trimmed(xml::textOr(element)) : std::string();
}

double numberChild(xmlNode* parent, const char* name) {
    try {
        double value = std::stod(xml::childText(parent, name));
        // std::stod also accepts "inf" and "nan", which would spread through the coordinate
        // arithmetic, so they count as 0, just like text that is no number.
        return std::isfinite(value) ? value : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

int intChild(xmlNode* parent, const char* name) {
    try {
        return std::stoi(xml::childText(parent, name));
    } catch (const std::exception&) {
        return 0;
    }
}

// Between a picture of the view and its slice, as renderView draws it.
struct PictureMapping {
    double width, height, scale, panX, panY, sliceWidth, sliceHeight;

    PictureMapping(const ViewState& state, int pictureWidth, int pictureHeight) {
        const Volume& volume = Volume::phantom();
        width = pictureWidth;
        height = pictureHeight;
        sliceWidth = volume.width();
        sliceHeight = volume.height();
        // The slice is fitted into the picture, then zoomed. A 200 by 100 slice in a 400 by 400
        // picture at zoom 1 gets min(2, 4) = 2, so without pan picture place (220, 200) is slice
        // place (110, 50). The lower bound on the zoom keeps the scale above zero, because toSlice
        // divides by it.
        scale = std::min(width / sliceWidth, height / sliceHeight) * std::max(state.zoom, 1e-3);
        panX = state.panX;
        panY = state.panY;
    }
    SlicePoint toSlice(double u, double v) const {
        return {(u - width / 2 - panX) / scale + sliceWidth / 2, (v - height / 2 - panY) / scale + sliceHeight / 2};
    }
    SlicePoint toPicture(SlicePoint p) const {
        return {(p.x - sliceWidth / 2) * scale + width / 2 + panX, (p.y - sliceHeight / 2) * scale + height / 2 + panY};
    }
};

// The phantom's value under a place of the slice as the view shows it (the series' turn and mirror); nothing
// outside the slice.
std::optional<double> valueAt(const ViewState& shown, SlicePoint p) {
    const ViewState state = resolvedState(shown);
    const Volume& volume = Volume::phantom();
    // Pixel i covers i to i + 1 and has its centre at i + 0.5, so turns are made about the middle
    // of the slice. With no turn the arithmetic comes down to floor(p.x): at width 4, 2.7 gives
    // centreX 1.5, dx 0.7 and pixel 2.
    const double centreX = volume.width() / 2.0 - 0.5;
    const double centreY = volume.height() / 2.0 - 0.5;
    double dx = p.x - 0.5 - centreX;
    double dy = p.y - 0.5 - centreY;
    // The variant packs quarter turns (its remainder by 4) and a mirror (added by 4 to 7). Variant
    // 6 is two turns and a mirror: the offset (3, 1) becomes (1, -3), then (-3, -1), then (3, -1).
    // Negative variants leave the offset as it is.
    if (state.variant >= 0) {
        for (int i = 0; i < state.variant % 4; ++i) {
            double t = dx;
            dx = dy;
            dy = -t;
        }
        if ((state.variant / 4) % 2 == 1) dx = -dx;
    }
    const double x = std::floor(centreX + dx + 0.5);
    const double y = std::floor(centreY + dy + 0.5);
    // Tested while still floating point, since converting an out-of-range double to int is
    // undefined. The negated form also turns away NaN, for which each comparison is false.
    if (!(x >= 0 && x < volume.width() && y >= 0 && y < volume.height())) return std::nullopt;
    const int z = std::clamp(state.slice, 0, volume.depth() - 1);
    return volume.at(static_cast<int>(x), static_cast<int>(y), z);
}

double distance(SlicePoint a, SlicePoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The angle between two directions, in degrees from 0 to 180 (0 when one has no length).
double degreesBetween(double ax, double ay, double bx, double by) {
    if (std::hypot(ax, ay) == 0 || std::hypot(bx, by) == 0) return 0;
    // atan2 of the cross and dot products needs no normalising and has no acos argument that
    // rounding could push past 1. For (1, 0) and (0, 1) it takes atan2(1, 0), which is 90 degrees.
    return std::abs(std::atan2(ax * by - ay * bx, ax * bx + ay * by)) * 180 / kPi;
}

bool shownOn(const Measurement& measurement, const ViewState& state) {
    return measurement.slice == state.slice && measurement.variant == state.variant;
}

// Drawing into a grey picture, clipped to it.
struct Canvas {
    std::vector<uint8_t>& pixels;
    int width;
    int height;

    void dot(double u, double v) {
        const double x = std::floor(u);
        const double y = std::floor(v);
        // The bounds are checked before the conversion to an index, so places far outside the
        // picture or NaN draw nothing. The caller must supply at least width * height pixels.
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 255;
    }
    void line(SlicePoint a, SlicePoint b) {
        // Lines far outside the picture (a wild zoom) are cut to a bounded number of steps.
        const double length = std::min(distance(a, b), 4.0 * (width + height));
        // Two steps per pixel leave no gaps: a length of 10 gives 20 steps and 21 dots. At least
        // one step keeps the division below valid when both ends coincide. The cap limits the
        // number of dots, not the reach, so a longer line still runs from a to b with its dots
        // further apart.
        const int steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            dot(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
        }
    }
    void handle(SlicePoint p, bool filled) {
        // A side of 5 gives offsets from -2 to 2. Unfilled, only the 16 pixels of the border are
        // set and the 9 inside keep the picture's content.
        const int half = kHandleSide / 2;
        for (int dv = -half; dv <= half; ++dv)
            for (int du = -half; du <= half; ++du)
                if (filled || std::abs(du) == half || std::abs(dv) == half) dot(p.x + du, p.y + dv);
    }
};

} // namespace

bool isMeasurementType(const std::string& type) {
    return type == "LinearMeasurement" || type == "ROIMeasurement" || type == "PointMeasurement" ||
           type == "AngleMeasurement" || type == "CobbAngleMeasurement";
}

// Both angle types share one element, so the values of one replace those of the other in the
// state. Any type not named here falls through to "Linear".
std::string measurementElement(const std::string& type) {
    if (type == "ROIMeasurement") return "ROI";
    if (type == "PointMeasurement") return "Point";
    if (type == "AngleMeasurement" || type == "CobbAngleMeasurement") return "Angle";
    return "Linear";
}

void computeMeasurementValues(Measurement& measurement, const ViewState& state) {
    const auto& p = measurement.points;
    auto& values = measurement.values;
    // Cleared first, so that a type whose points are not all there yet ends without values. An
    // angle after its first drag has two points, matches no branch below, and so gets neither
    // label nor published values.
    values.clear();
    if (measurement.type == "LinearMeasurement" && p.size() == 2) {
        // Points (0, 0) and (30, 40) are 50 pixels apart, which at 1.5 mm each gives "75.00".
        values = {{"Length", format("%.2f", distance(p[0], p[1]) * kMeasurePixelSpacing)}, {"UnitOfMeasure", "mm"}};
    } else if (measurement.type == "ROIMeasurement" && p.size() == 2) {
        // The ellipse that fills the rectangle, over the slice pixels whose centres lie inside it.
        const double cx = (p[0].x + p[1].x) / 2, cy = (p[0].y + p[1].y) / 2;
        const double a = std::abs(p[1].x - p[0].x) / 2, b = std::abs(p[1].y - p[0].y) / 2;
        const Volume& volume = Volume::phantom();
        double count = 0, mean = 0, squares = 0;
        // A fresh press puts both corners on the same place, so a and b are 0. Skipping the loop
        // then avoids dividing by them, and mean, deviation and area are written as zeros.
        if (a > 0 && b > 0) {
            const int firstX = std::max(0, static_cast<int>(std::floor(cx - a)));
            const int lastX = std::min(volume.width() - 1, static_cast<int>(std::ceil(cx + a)));
            const int firstY = std::max(0, static_cast<int>(std::floor(cy - b)));
            const int lastY = std::min(volume.height() - 1, static_cast<int>(std::ceil(cy + b)));
            for (int j = firstY; j <= lastY; ++j) {
                for (int i = firstX; i <= lastX; ++i) {
                    const SlicePoint centre{i + 0.5, j + 0.5};
                    const double ex = (centre.x - cx) / a, ey = (centre.y - cy) / b;
                    // Corners (10, 10) and (14, 14) give centre 12 and half axes 2. Pixel (10, 12)
                    // has ex -0.75 and ey 0.25, a sum of 0.625, and counts; pixel (10, 10) reaches
                    // 1.125 and does not.
                    if (ex * ex + ey * ey > 1) continue;
                    auto value = valueAt(state, centre);
                    // The box is clamped to the slice, but a quarter turn of a slice that is not
                    // square can still lead outside the phantom. Such pixels are left out of the
                    // count as well as the sums.
                    if (!value) continue;
                    // Welford's running mean and sum of squared differences.
                    count += 1;
                    const double delta = *value - mean;
                    mean += delta / count;
                    squares += delta * (*value - mean);
                }
            }
        }
        // Divides by the count, not by one less. Values 10 and 20 give mean 15 and squares 50,
        // hence sqrt(50 / 2) = 5. A region without pixels gives 0 instead of a division by zero.
        const double deviation = count > 0 ? std::sqrt(squares / count) : 0;
        // Taken from the ellipse's geometry, not from the counted pixels, so parts beyond the
        // slice's edge are included. Half axes of 10 and 5 pixels give 353.43. The unit stays "mm"
        // in the values; the label adds the squared sign.
        const double area = kPi * a * b * kMeasurePixelSpacing * kMeasurePixelSpacing;
        values = {{"Mean", format("%.3f", mean)},
                  {"StdDev", format("%.3f", deviation)},
                  {"Area", format("%.2f", area)},
                  {"UnitOfMeasure", "mm"}};
    } else if (measurement.type == "PointMeasurement" && p.size() == 1) {
        auto value = valueAt(state, p[0]);
        values = {{"Value", value ? format("%ld HU", std::lround(*value)) : std::string("Outside the image")}};
    } else if (measurement.type == "AngleMeasurement" && p.size() == 3) {
        // Both directions start from the vertex, points[1], so the order of the two outer ends
        // does not change the result.
        const double degrees = degreesBetween(p[0].x - p[1].x, p[0].y - p[1].y, p[2].x - p[1].x, p[2].y - p[1].y);
        values = {{"Value", format("%.2f", degrees)}};
    } else if (measurement.type == "CobbAngleMeasurement" && p.size() == 4) {
        // The angle between the two lines, whichever way each was drawn.
        double degrees = degreesBetween(p[1].x - p[0].x, p[1].y - p[0].y, p[3].x - p[2].x, p[3].y - p[2].y);
        // Drawing one line the other way round turns 10 degrees into 170, so anything above 90 is
        // folded back and both give "10.00".
        if (degrees > 90) degrees = 180 - degrees;
        values = {{"Value", format("%.2f", degrees)}};
    }
}

std::vector<std::string> measurementLabel(const Measurement& measurement) {
    auto value = [&](const char* name) {
        for (const auto& [key, text] : measurement.values)
            if (key == name) return text;
        return std::string();
    };
    // Reads the stored text back and rounds it for the picture, so "103.456" is drawn as "103.5"
    // while the state keeps three decimals. Text that is no number is returned unchanged.
    auto shortened = [](const std::string& number) {
        try {
            return format("%.1f", std::stod(number));
        } catch (const std::exception&) {
            return number;
        }
    };
    const std::string& type = measurement.type;
    if (measurement.values.empty()) return {};
    if (type == "LinearMeasurement") return {value("Length") + " " + value("UnitOfMeasure")};
    if (type == "ROIMeasurement") {
        return {"Mean " + shortened(value("Mean")) + " SD " + shortened(value("StdDev")),
                "Area " + value("Area") + " " + value("UnitOfMeasure") + "\xc2\xb2"};
    }
    if (type == "PointMeasurement") return {value("Value")};
    if (type == "AngleMeasurement" || type == "CobbAngleMeasurement") return {value("Value") + "\xc2\xb0"};
    return {};
}

void drawMeasurements(std::vector<uint8_t>& pixels, int width, int height, const ViewState& state,
                      const ViewMeasurements& measurements) {
    // Canvas checks only against width and height, so a buffer smaller than those promise has to
    // be refused here, before anything is drawn.
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) return;
    const PictureMapping mapping(state, width, height);
    Canvas canvas{pixels, width, height};
    for (const Measurement& measurement : measurements.list) {
        if (!shownOn(measurement, state)) continue;
        std::vector<SlicePoint> at;
        for (SlicePoint p : measurement.points) at.push_back(mapping.toPicture(p));
        const std::string& type = measurement.type;
        if (type == "ROIMeasurement" && at.size() == 2) {
            const double cx = (at[0].x + at[1].x) / 2, cy = (at[0].y + at[1].y) / 2;
            const double a = std::abs(at[1].x - at[0].x) / 2, b = std::abs(at[1].y - at[0].y) / 2;
            // Aims at about 4 picture pixels per segment along the larger half axis: 100 pixels
            // gives 158 segments. The lower bound keeps tiny ellipses round, and the upper one
            // bounds the work at a high zoom.
            const int segments = std::clamp(static_cast<int>(std::ceil(2 * kPi * std::max(a, b) / 4)), 16, 512);
            for (int i = 0; i < segments; ++i) {
                const double t0 = 2 * kPi * i / segments, t1 = 2 * kPi * (i + 1) / segments;
                canvas.line({cx + a * std::cos(t0), cy + b * std::sin(t0)}, {cx + a * std::cos(t1), cy + b * std::sin(t1)});
            }
        } else if (type == "PointMeasurement" && at.size() == 1) {
            canvas.line({at[0].x - 2 * kHandleSide, at[0].y}, {at[0].x + 2 * kHandleSide, at[0].y});
            canvas.line({at[0].x, at[0].y - 2 * kHandleSide}, {at[0].x, at[0].y + 2 * kHandleSide});
        } else if (type == "CobbAngleMeasurement") {
            // Steps by two to join points 0-1 and 2-3 but not 1-2, which would tie the two
            // separate lines together. With only the first line placed, the loop draws that one.
            for (size_t i = 0; i + 1 < at.size(); i += 2) canvas.line(at[i], at[i + 1]);
        } else {
            // Joins neighbouring points, which makes one line for a length and two lines meeting
            // at the vertex for an angle. An angle waiting for its second drag shows its first
            // side.
            for (size_t i = 0; i + 1 < at.size(); ++i) canvas.line(at[i], at[i + 1]);
        }
        for (SlicePoint p : at) canvas.handle(p, measurement.id == measurements.selected);
        // The values beside the measurement, right of and below its last point.
        if (at.empty()) continue;
        const int scale = textScale(width, height);
        const SlicePoint last = at.back();
        const std::vector<std::string> label = measurementLabel(measurement);
        for (size_t line = 0; line < label.size(); ++line) {
            int x = static_cast<int>(std::lround(last.x)) + 2 * kHandleSide;
            const int y = static_cast<int>(std::lround(last.y)) + kHandleSide +
                          static_cast<int>(line) * (kGlyphHeight + 2) * scale;
            // Kept inside the picture: to the point's left when the right has no room.
            if (x + textWidth(label[line], scale) > width) x = static_cast<int>(std::lround(last.x)) - 2 * kHandleSide -
                                                                textWidth(label[line], scale);
            drawText(pixels, width, height, x, y, label[line], scale);
        }
    }
}

void writeMeasurements(xmlNode* view, const ViewMeasurements& measurements) {
    // xmlSetProp copies the string, so the temporaries passed in need not outlive the call.
    auto set = [](xmlNode* node, const char* name, const std::string& value) {
        xmlSetProp(node, BAD_CAST name, BAD_CAST value.c_str());
    };
    for (const Measurement& measurement : measurements.list) {
        xmlNode* item = xml::addChild(view, "measurement");
        set(item, "id", std::to_string(measurement.id));
        set(item, "type", measurement.type);
        set(item, "slice", std::to_string(measurement.slice));
        set(item, "complete", measurement.complete ? "true" : "false");
        set(item, "selected", measurement.id == measurements.selected ? "true" : "false");
        // Pairs are separated by single spaces and follow the order of the points, as in
        // "12.50,40.00 80.25,41.00".
        std::string points;
        for (SlicePoint p : measurement.points) {
            points += (points.empty() ? "" : " ") + format("%.2f,%.2f", p.x, p.y);
        }
        set(item, "points", points);
        for (const auto& [name, text] : measurement.values) set(xml::addChild(item, "value", text), "name", name);
    }
}

int viewerJpegQuality(const xmlNode* stateRoot, bool interactive, int fallback) {
    xmlNode* element = paths::resolve(const_cast<xmlNode*>(stateRoot),
                                      interactive ? "/Zentile/InteractiveQuality" : "/Zentile/FullQuality", false);
    if (element == nullptr) return fallback;
    const std::string text = trimmed(xml::textOr(element));
    try {
        size_t used = 0;
        const int quality = std::stoi(text, &used);
        // The whole text must be the number: std::stoi reads 80 from "80%" and 7 from "7.5", but
        // stops before the end, so both give the fallback. Empty text and numbers too large for an
        // int throw and end there too.
        return used == text.size() && quality >= 1 && quality <= 100 ? quality : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

bool Server::measuringInputEvent(Session& session, const Connection& connection, xmlNode* command,
                                 Outgoing& outgoing) {
    const std::string path = xml::childText(command, "Path");
    auto found = session.views.find(path);
    auto guid = session.viewer.viewGuids.find(path);
    if (found == session.views.end() || guid == session.viewer.viewGuids.end()) return false;
    SessionView& view = found->second;
    ViewMeasurements& measurements = view.measurements;
    // Mode and view type are read from the state again for each event. Dropping the drag here
    // means that a return to "Measure" does not go on moving the old handle without a new press.
    if (stateText(session, kModePath) != "Measure" ||
        stateText(session, "/ViewList/GUID-" + guid->second + "/Type") != "2d") {
        measurements.dragged = 0; // the mode changed in the middle of a drag
        return false;
    }
    const std::string event = xml::childText(command, "EventType");

    // Positions are pixels of the sender's picture (of any client's, when the sender has none).
    int width = 0;
    int height = 0;
    // Sets width and height only when it succeeds, so after a failed search both are still 0,
    // which the press and hover branches test for.
    auto sized = [&](const Connection& candidate) {
        auto subscription = candidate.views.find(path);
        if (subscription == candidate.views.end() || subscription->second.width <= 0) return false;
        width = subscription->second.width;
        height = subscription->second.height;
        return true;
    };
    if (!sized(connection)) {
        for (const auto& [number, other] : session.connections)
            if (sized(*other)) break;
    }
    // A size of 0 would make the scale 0 and toSlice divide by it. The substitute 1 goes only into
    // the mapping; width itself stays 0 and marks the position as unusable.
    const PictureMapping mapping(view.state, std::max(width, 1), std::max(height, 1));
    const SlicePoint at = mapping.toSlice(numberChild(command, "X"), numberChild(command, "Y"));

    // The pointer leads into the list and is good only until an entry is added or removed. Ids
    // start at 1, so looking up 0, the mark for none, finds nothing.
    auto named = [&](int id) -> Measurement* {
        for (Measurement& measurement : measurements.list)
            if (measurement.id == id) return &measurement;
        return nullptr;
    };
    // The handle under the position, of the selected measurement first, then of the latest ones.
    auto handleAt = [&]() -> std::optional<std::pair<int, size_t>> {
        std::vector<const Measurement*> order;
        if (const Measurement* selected = named(measurements.selected)) order.push_back(selected);
        for (auto it = measurements.list.rbegin(); it != measurements.list.rend(); ++it) order.push_back(&*it);
        // Compared in picture pixels, so the reach on screen is the same at any zoom. A handle 3
        // slice pixels away is 6 picture pixels off at scale 2 and met, but 12 off at scale 4 and
        // missed.
        const SlicePoint here = mapping.toPicture(at);
        for (const Measurement* measurement : order) {
            if (!shownOn(*measurement, view.state)) continue;
            for (size_t i = 0; i < measurement->points.size(); ++i) {
                if (distance(mapping.toPicture(measurement->points[i]), here) <= kHandleRadius)
                    return std::pair{measurement->id, i};
            }
        }
        return std::nullopt;
    };
    // Marks the view for each connection that shows it, not just the sender's, so that all clients
    // get the new lines. The flag separates pictures during a drag from the one after it.
    auto redraw = [&](bool interactive) {
        for (auto& [number, other] : session.connections) {
            auto subscription = other->views.find(path);
            if (subscription == other->views.end()) continue;
            subscription->second.dirty = true;
            subscription->second.interactiveNext = interactive;
        }
    };
    // The selected measurement's values into the state, those that changed.
    auto publish = [&](const Measurement& measurement) {
        DiffScriptBuilder diff;
        const std::string base = std::string(kMeasurementPath) + "/" + measurementElement(measurement.type) + "/";
        for (const auto& [name, text] : measurement.values) {
            // The existence test is needed beside the comparison: an absent element reads as empty
            // text and would look equal to an empty value. When nothing differs, no script is
            // sent.
            if (paths::resolve(xmlDocGetRootElement(session.state.get()), base + name, false) == nullptr ||
                stateText(session, base + name) != text) {
                diff.modifiedText(base + name, text);
            }
        }
        if (!diff.empty()) applyAndBroadcast(session, diff.script(), -1, outgoing);
    };
    auto setCursor = [&](const std::string& cursor) {
        const std::string cursorPath = "/ViewList/GUID-" + guid->second + "/Cursor";
        // Hovering sends many moves over the same spot; only a real change of cursor is broadcast.
        if (stateText(session, cursorPath) == cursor) return;
        DiffScriptBuilder diff;
        diff.modifiedText(cursorPath, cursor);
        applyAndBroadcast(session, diff.script(), -1, outgoing);
    };

    if (event == "MouseDown") {
        // Tests the bit of button 1 alone, so a press with other buttons held still counts, but
        // any modifier leaves the event to other handling.
        if ((intChild(command, "Buttons") & 1) == 0 || intChild(command, "Modifiers") != 0) return false;
        if (view.state.variant == ViewState::kNothingShown || width <= 0) return true; // nothing to measure on
        std::string type = stateText(session, kTypePath);
        if (type.empty()) type = kDefaultType;
        if (!isMeasurementType(type)) {
            std::fprintf(stderr, "reference-server: %s is no measurement type; the press places nothing\n",
                         type.c_str());
            return true;
        }
        // An angle waiting for its second drag gets it, unless the tool or the slice changed in between.
        Measurement* pending = !measurements.list.empty() && !measurements.list.back().complete
                                   ? &measurements.list.back()
                                   : nullptr;
        // Only the last entry can be incomplete, because each press either completes it or removes
        // it before another is placed. The selection is cleared before pop_back, since the
        // comparison reads through pending, which dangles afterwards.
        if (pending != nullptr && (pending->type != type || !shownOn(*pending, view.state))) {
            if (measurements.selected == pending->id) measurements.selected = 0;
            measurements.list.pop_back();
            pending = nullptr;
        }
        // Comes before the handle search, so the second drag of an angle may begin on top of an
        // existing handle without grabbing it.
        if (pending != nullptr) {
            pending->points.push_back(at);
            if (type == "CobbAngleMeasurement") pending->points.push_back(at);
            pending->complete = true;
            measurements.dragged = pending->id;
            // An angle now has three points and the drag moves index 2. A Cobb angle got the
            // position twice and has four: index 2 stays where the press was and index 3 follows
            // the mouse.
            measurements.draggedPoint = pending->points.size() - 1;
        } else if (auto handle = handleAt()) {
            // Grabbing changes no point yet; the handle takes the mouse position at the first
            // move.
            measurements.dragged = handle->first;
            measurements.draggedPoint = handle->second;
        } else {
            Measurement placed;
            placed.id = measurements.nextId++;
            placed.type = type;
            placed.slice = view.state.slice;
            placed.variant = view.state.variant;
            // Types with two points start with both on the press. The drag moves the last one, so
            // the first stays as the anchor.
            placed.points = type == "PointMeasurement" ? std::vector<SlicePoint>{at} : std::vector<SlicePoint>{at, at};
            placed.complete = type != "AngleMeasurement" && type != "CobbAngleMeasurement";
            measurements.list.push_back(placed);
            measurements.dragged = placed.id;
            measurements.draggedPoint = measurements.list.back().points.size() - 1;
        }
        measurements.selected = measurements.dragged;
        // Looked up by id because push_back may have moved the entries. Each branch above set
        // dragged to an entry in the list, so the result is not null.
        Measurement* measurement = named(measurements.dragged);
        computeMeasurementValues(*measurement, view.state);
        publish(*measurement);
        redraw(true);
    } else if (event == "MouseMove") {
        if (measurements.dragged != 0) {
            if (Measurement* measurement = named(measurements.dragged)) {
                // The index stays valid through the drag: it is set together with dragged, and
                // points are added but never taken away.
                measurement->points[measurements.draggedPoint] = at;
                computeMeasurementValues(*measurement, view.state);
                publish(*measurement);
                redraw(true);
            }
            return true;
        }
        if (view.dragButtons != 0) return false; // a navigating drag of another button
        setCursor(width > 0 && handleAt() ? "PointedHand" : "Arrow");
    } else if (event == "MouseUp") {
        // A release without a measuring drag is not taken. After a drag the measurement stays
        // selected, so the delete key can still reach it.
        if (measurements.dragged == 0) return false;
        measurements.dragged = 0;
        redraw(false);
    } else if (event == "MouseLeave") {
        setCursor("Arrow");
        // Leaving does not end a measuring drag: dragged is kept, and later moves go on with it.
        // During a navigating drag the event is also left to other handling.
        return view.dragButtons == 0;
    } else if (event == "KeyDown" && intChild(command, "KeyCode") == kDeleteKey) {
        Measurement* selected = named(measurements.selected);
        if (selected == nullptr) return true;
        DiffScriptBuilder diff;
        // Built before the erase, because selected points into the list. The id is reset only
        // after the erase, whose condition reads it.
        diff.removed(std::string(kMeasurementPath) + "/" + measurementElement(selected->type));
        std::erase_if(measurements.list, [&](const Measurement& m) { return m.id == measurements.selected; });
        measurements.selected = 0;
        measurements.dragged = 0;
        applyAndBroadcast(session, diff.script(), -1, outgoing);
        redraw(false);
    } else {
        return false;
    }
    return true;
}

} // namespace refserver
