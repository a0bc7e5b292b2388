// The imaging viewer's measure mode (--viewer): measurements placed by button-1 drags, their values in the state,
// handles grabbed, hovered and deleted, their lines in the pictures, and the JPEG qualities the state sets.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace refserver::test;

namespace {

const std::string kLungSeries = "2.25.31415926535.2.2";
const std::string kView = "/Single2DView";
const std::string kMeasurement = "/ApplicationState/Single2DView/Annotation/Measurement/";

std::string command(const std::string& type, const std::string& parameters = "") {
    return "<__Type>" + type + "</__Type>" + parameters;
}

std::string element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

std::string changeState(const std::string& path, const std::string& value) {
    return command("ChangeState", "<DiffScript><Diff><Type>Modified</Type><Path>" + path + "/</Path><Value>" + value +
                                      "</Value></Diff></DiffScript>");
}

std::string input(const std::string& event, double x, double y, int buttons, int modifiers = 0) {
    return command("InputEvent", element("EventType", event) + element("Path", kView) +
                                     element("X", std::to_string(x)) + element("Y", std::to_string(y)) +
                                     element("Buttons", std::to_string(buttons)) +
                                     element("Modifiers", std::to_string(modifiers)));
}

std::string key(int code) {
    return command("InputEvent", element("EventType", "KeyDown") + element("Path", kView) +
                                     element("KeyCode", std::to_string(code)) + element("Modifiers", "0"));
}

// A measuring touch as the client sends it: enter, a move, the button down, moves with it held, up, leave at (0, 0).
std::vector<std::string> drag(double x0, double y0, double x1, double y1) {
    return {input("MouseEnter", x0, y0, 0),       input("MouseMove", x0, y0, 0),
            input("MouseDown", x0, y0, 1),        input("MouseMove", (x0 + x1) / 2, (y0 + y1) / 2, 1),
            input("MouseMove", x1, y1, 1),        input("MouseUp", x1, y1, 0),
            input("MouseLeave", 0, 0, 0)};
}

std::string guidText(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-1111-4222-8333-%012x", n, n);
    return text;
}

int greyAt(const std::string& jpeg, int x, int y) {
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    int grey = -1;
    if (tjDecompressHeader3(handle, bytes, jpeg.size(), &w, &h, &subsampling, &colourspace) == 0 && x < w && y < h) {
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h);
        if (tjDecompress2(handle, bytes, jpeg.size(), pixels.data(), w, 0, h, TJPF_GRAY, 0) == 0)
            grey = pixels[static_cast<size_t>(y) * w + x];
    }
    tjDestroy(handle);
    return grey;
}

// A viewer session whose first view shows the lung series at 256 x 256 (one picture pixel per slice pixel), in
// measure mode.
struct MeasuringSession {
    MeasuringSession() : server({"--viewer", "--frame-window", "0"}), client(server.port()) {
        client.acquire();
        stream = client.openStream();
        EXPECT_EQ(200, client.post({command("ConnectSession")}));
        EXPECT_TRUE(stream->waitForDescription("ApplicationState"));
        EXPECT_EQ(200, client.post({command("ConnectView", element("Path", kView)),
                                    command("ResizeView", element("Path", kView) + element("Width", "256") +
                                                              element("Height", "256"))}));
        EXPECT_EQ(200, client.post({command("LoadData", element("SeriesInstanceUID", kLungSeries) +
                                                            element("TaskGuid", guidText(1)))}));
        EXPECT_TRUE(diffHolding("/StudyManager/PatientListChangedAndDataLoadComplete/"));
        EXPECT_EQ(200, client.post({command("SelectData", element("VolumeName", "Stack_" + kLungSeries + "_1") +
                                                              element("TaskGuid", guidText(2)))}));
        EXPECT_TRUE(diffHolding("/SelectedImageStack/"));
        EXPECT_EQ(200, client.post({changeState("/Single2DView/InteractionMode", "Measure")}));
        guid = xpathText(state(), "//Layout/ImageCellList/*[1]/ViewGuid");
    }

    std::string state() {
        auto answer = client.http().Get("/_control/state");
        return answer ? answer->body : "";
    }
    std::string sessions() {
        auto answer = client.http().Get("/_control/sessions");
        return answer ? answer->body : "";
    }
    bool diffHolding(const std::string& text) {
        return stream
            ->waitFor([&](const StreamPart& part) {
                return part.header("Content-Description") == "DiffScript" && part.data.find(text) != std::string::npos;
            })
            .has_value();
    }
    void post(const std::vector<std::string>& commands) { ASSERT_EQ(200, client.post(commands)); }
    void tool(const std::string& type) { post({changeState("/Single2DView/Annotation/Type", type)}); }
    // The view's measurements from /_control/sessions, "type:selected" each.
    std::vector<std::string> listed() {
        std::string body = sessions();
        std::string base = "//view[@name='" + kView + "']/measurement";
        auto types = xpathTexts(body, base + "/@type");
        auto selected = xpathTexts(body, base + "/@selected");
        std::vector<std::string> out;
        for (size_t i = 0; i < types.size(); ++i) out.push_back(types[i] + (selected[i] == "true" ? "*" : ""));
        return out;
    }
    // The view's next picture, in the order they came, whose parameters hold `parameter`; those before it are
    // passed over.
    std::optional<StreamPart> picture(const std::string& parameter) {
        for (;;) {
            auto part = stream->waitFor([&](const StreamPart& p) { return p.header("Content-Description") == kView; });
            if (!part || part->header("Content-Parameters").find(parameter) != std::string::npos) return part;
        }
    }

    ServerProcess server;
    SessionClient client;
    std::unique_ptr<StreamReader> stream;
    std::string guid;
};

} // namespace

TEST(ReferenceServerMeasuring, EachToolMeasuresWhatItsDragsOutline) {
    MeasuringSession viewer;
    struct Case {
        const char* tool;
        std::vector<std::vector<double>> drags; // x0 y0 x1 y1 each, in picture pixels
        std::vector<std::pair<std::string, std::string>> values; // under the measurement subtree
    } cases[] = {
        // 50 slice pixels of 1.5 mm.
        {"LinearMeasurement", {{100, 100, 140, 130}}, {{"Linear/Length", "75.00"}, {"Linear/UnitOfMeasure", "mm"}}},
        // The ellipse of semi-axes 20 and 10 pixels, in the air of the top right corner.
        {"ROIMeasurement",
         {{200, 30, 240, 50}},
         {{"ROI/Mean", "-1000.000"}, {"ROI/StdDev", "0.000"}, {"ROI/Area", "1413.72"}, {"ROI/UnitOfMeasure", "mm"}}},
        {"PointMeasurement", {{20, 120, 5, 240}}, {{"Point/Value", "-1000 HU"}}},
        // One arm to the vertex, the other from it: a right angle. (Each tool presses away from the handles
        // placed before, which a press would grab.)
        {"AngleMeasurement", {{100, 160, 140, 160}, {150, 200, 140, 120}}, {{"Angle/Value", "90.00"}}},
        // Two lines at 45 degrees, wherever they lie.
        {"CobbAngleMeasurement", {{30, 60, 70, 60}, {30, 100, 70, 60}}, {{"Angle/Value", "45.00"}}},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        viewer.tool(c.tool);
        for (const auto& d : c.drags) viewer.post(drag(d[0], d[1], d[2], d[3]));
        std::string state = viewer.state();
        for (const auto& [path, value] : c.values) EXPECT_EQ(value, xpathText(state, kMeasurement + path)) << path;
        for (auto& entry : expected)
            if (entry.back() == '*') entry.pop_back();
        expected.push_back(std::string(c.tool) + "*");
        EXPECT_EQ(expected, viewer.listed()) << "one measurement per tool, the last selected";
    }
    // A point inside the body reads the phantom there, not air.
    viewer.tool("PointMeasurement");
    viewer.post(drag(128, 128, 128, 128));
    EXPECT_NE("-1000 HU", xpathText(viewer.state(), kMeasurement + "Point/Value"));
    EXPECT_EQ(1, xpathCount(viewer.sessions(), "//view[@name='" + kView + "']/measurement[@selected='true']"));

    // Half an angle is dropped when another tool presses next; navigate mode places nothing.
    viewer.tool("AngleMeasurement");
    viewer.post(drag(30, 200, 60, 200));
    EXPECT_EQ("false", xpathText(viewer.sessions(), "//view/measurement[last()]/@complete"));
    viewer.tool("LinearMeasurement");
    viewer.post(drag(30, 210, 60, 210));
    EXPECT_EQ(7u, viewer.listed().size());
    EXPECT_EQ("LinearMeasurement*", viewer.listed().back());
    viewer.post({changeState("/Single2DView/InteractionMode", "Navigate")});
    viewer.post(drag(100, 100, 100, 140));
    EXPECT_EQ(7u, viewer.listed().size());
}

TEST(ReferenceServerMeasuring, HandlesAreHoveredGrabbedAndTheSelectedOneDeleted) {
    MeasuringSession viewer;
    const std::string cursor = "/ApplicationState/ViewList/GUID-" + viewer.guid + "/Cursor";
    viewer.tool("LinearMeasurement");
    viewer.post(drag(100, 100, 140, 130));  // A
    viewer.post(drag(20, 230, 60, 230));    // B, selected
    ASSERT_EQ((std::vector<std::string>{"LinearMeasurement", "LinearMeasurement*"}), viewer.listed());

    struct Hover {
        double x, y;
        const char* cursor;
    } hovers[] = {{143, 133, "PointedHand"}, {120, 115, "Arrow"}, {100, 94, "PointedHand"}, {200, 200, "Arrow"}};
    for (const Hover& h : hovers) {
        viewer.post({input("MouseMove", h.x, h.y, 0)});
        EXPECT_EQ(h.cursor, xpathText(viewer.state(), cursor)) << h.x << "," << h.y;
    }
    viewer.post({input("MouseMove", 60, 230, 0), input("MouseLeave", 0, 0, 0)});
    EXPECT_EQ("Arrow", xpathText(viewer.state(), cursor)) << "leaving the view";

    // A's far end dragged 20 pixels to the right: A is selected, its new length in the state.
    viewer.post(drag(141, 131, 161, 131));
    EXPECT_EQ((std::vector<std::string>{"LinearMeasurement*", "LinearMeasurement"}), viewer.listed());
    EXPECT_EQ("102.64", xpathText(viewer.state(), kMeasurement + "Linear/Length")) << "1.5 mm x hypot(61, 31)";
    EXPECT_EQ("100.00,100.00 161.00,131.00",
              xpathText(viewer.sessions(), "//view/measurement[@selected='true']/@points"));

    viewer.post({key(46)});
    EXPECT_EQ((std::vector<std::string>{"LinearMeasurement"}), viewer.listed());
    EXPECT_EQ(0, xpathCount(viewer.state(), kMeasurement + "Linear"));
    viewer.post({key(46), key(36)});
    EXPECT_EQ(1u, viewer.listed().size()) << "nothing selected: nothing more deleted";

    // A measurement stays on its slice: the next slice neither shows nor offers its handles.
    viewer.post({command("InputEvent", element("EventType", "MouseWheel") + element("Path", kView) +
                                           element("Delta", "1")),
                 input("MouseMove", 60, 230, 0)});
    EXPECT_EQ("Arrow", xpathText(viewer.state(), cursor));
}

TEST(ReferenceServerMeasuring, PicturesCarryTheLinesAtTheStatesQualities) {
    MeasuringSession viewer;
    const std::string initial = viewer.state();
    EXPECT_EQ("10", xpathText(initial, "/ApplicationState/MinJpegQuality"));
    EXPECT_EQ("100", xpathText(initial, "/ApplicationState/MaxJpegQuality"));
    EXPECT_EQ("90", xpathText(initial, "/ApplicationState/Zentile/FullQuality"));

    // A new full quality shows at once; a drag's moves come at the interactive one, its end at the full one.
    viewer.post({changeState("/Zentile/FullQuality", "100"), changeState("/Zentile/InteractiveQuality", "35")});
    ASSERT_TRUE(viewer.picture("EncodingQuality=100"));
    viewer.tool("LinearMeasurement");
    viewer.post({input("MouseDown", 20, 240, 1), input("MouseMove", 80, 240, 1)});
    ASSERT_TRUE(viewer.picture("EncodingQuality=35"));
    viewer.post({input("MouseUp", 80, 240, 0)});
    auto drawn = viewer.picture("EncodingQuality=100");
    ASSERT_TRUE(drawn);
    EXPECT_GT(greyAt(drawn->data, 50, 240), 200) << "the line, white over the air";
    EXPECT_LT(greyAt(drawn->data, 50, 236), 60) << "beside it, the air";
    EXPECT_GT(greyAt(drawn->data, 80, 242), 200) << "the selected end's filled handle";

    // Text that is no quality leaves the view's own formats in force.
    viewer.post({changeState("/Zentile/FullQuality", "high")});
    EXPECT_TRUE(viewer.picture("EncodingQuality=90"));
    viewer.post({changeState("/Zentile/FullQuality", "0")});
    EXPECT_TRUE(viewer.picture("EncodingQuality=90"));
}

namespace {

// Whether the text is drawn with its top left corner near the point (right of and below it).
bool textNear(const GreyPicture& picture, int x, int y, const std::string& text) {
    for (int dy = 0; dy <= 10; ++dy)
        for (int dx = 0; dx <= 14; ++dx)
            if (textAt(picture, x + dx, y + dy) == text) return true;
    return false;
}

} // namespace

// A finished measurement carries its values beside its last point, in the units the state reports them in.
TEST(ReferenceServerMeasuring, TheValuesAreDrawnBesideTheMeasurement) {
    struct Case {
        std::string tool;
        int x0, y0, x1, y1;                     // the last drag, beside whose end the values are drawn
        std::vector<std::vector<double>> before;  // the drags that come first (an angle's first arm)
    } cases[] = {
        {"LinearMeasurement", 20, 40, 120, 40, {}},
        {"PointMeasurement", 10, 10, 12, 12, {}},
        {"ROIMeasurement", 20, 120, 80, 170, {}},
        // One arm to the vertex, the other from it: a right angle.
        {"AngleMeasurement", 150, 200, 140, 120, {{100, 160, 140, 160}}},
        // Two lines at 45 degrees.
        {"CobbAngleMeasurement", 30, 100, 70, 60, {{30, 60, 70, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        MeasuringSession viewer;
        viewer.tool(c.tool);
        for (const auto& d : c.before) viewer.post(drag(d[0], d[1], d[2], d[3]));
        // The drag's moves come at the interactive quality, its end at the full one.
        viewer.post({input("MouseDown", c.x0, c.y0, 1), input("MouseMove", c.x1, c.y1, 1)});
        ASSERT_TRUE(viewer.picture("EncodingQuality=50"));
        viewer.post({input("MouseUp", c.x1, c.y1, 0)});
        const std::string state = viewer.state();
        const std::string values = "//Single2DView/Annotation/Measurement/";
        std::vector<std::string> expected;
        if (c.tool == "LinearMeasurement") {
            expected = {xpathText(state, values + "Linear/Length") + " mm"};
        } else if (c.tool == "PointMeasurement") {
            expected = {xpathText(state, values + "Point/Value")};
        } else if (c.tool == "AngleMeasurement" || c.tool == "CobbAngleMeasurement") {
            EXPECT_EQ(xpathText(state, values + "Angle/Value"), c.tool == "AngleMeasurement" ? "90.00" : "45.00");
            expected = {xpathText(state, values + "Angle/Value") + "\xc2\xb0"};
        } else {
            char mean[64], spread[64];
            std::snprintf(mean, sizeof mean, "%.1f", std::stod(xpathText(state, values + "ROI/Mean")));
            std::snprintf(spread, sizeof spread, "%.1f", std::stod(xpathText(state, values + "ROI/StdDev")));
            expected = {std::string("Mean ") + mean + " SD " + spread,
                        "Area " + xpathText(state, values + "ROI/Area") + " mm\xc2\xb2"};
        }
        auto labelled = [&](const GreyPicture& picture) {
            for (size_t line = 0; line < expected.size(); ++line)
                if (!textNear(picture, c.x1, c.y1 + static_cast<int>(line) * 17, expected[line])) return false;
            return true;
        };
        // Pictures of earlier batches may be rendered alongside and come later: the one after the drag's end is
        // among the next few at full quality.
        bool found = false;
        for (int n = 0; n < 4 && !found; ++n) {
            auto drawn = viewer.picture("EncodingQuality=90");
            ASSERT_TRUE(drawn);
            found = labelled(decodeGrey(drawn->data));
        }
        EXPECT_TRUE(found) << expected.front();
    }
}
