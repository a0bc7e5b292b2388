// The imaging viewer application (--viewer): its state, its tasks and the image stacks it shows.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace refserver::test;

namespace {

// The other identifiers are built from this one while the program starts, so it has to stay first:
// constants of one source file are initialised in the order they are written. The tests also
// compose stack names from them, as "Stack_", the series and "_" with a number counted from 1.
const std::string kRoot = "2.25.31415926535";
const std::string kAxialSeries = kRoot + ".2.1";   // two image stacks
const std::string kLungSeries = kRoot + ".2.2";
// The axial and the lung series both belong to this study. A load names it in its Identifier, and
// UnLoadData takes it to remove the study as a whole.
const std::string kChestStudy = kRoot + ".1.1";
const std::string kKeyImagesSeries = kRoot + ".2.3"; // selects .2.1.40, .2.1.64 and .2.2.80
const std::string kReportSeries = kRoot + ".2.4";  // no pictures

std::string command(const std::string& type, const std::string& parameters = "") {
    return "<__Type>" + type + "</__Type>" + parameters;
}

// The text goes in as it is, without escaping, so a value with "<" or "&" would turn into markup.
// That also means elements can be nested by passing one as the text of another.
std::string element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

// The same number gives the same guid: newGuid(1) is 00000001-1111-4222-8333-000000000001. A test
// can therefore write newGuid(2) in the command and again where it follows the task. Tasks of one
// session need different numbers, because a guid still in use is refused. The 36 characters and
// the closing zero fit the buffer of 40.
std::string newGuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-1111-4222-8333-%012x", n, n);
    return text;
}

// Sends a change the way a client writes it, as a script with one Modified entry. The closing
// slash is added here, so callers leave it out: "/MetadataDisplay" is sent as "/MetadataDisplay/".
std::string changeState(const std::string& path, const std::string& value) {
    return command("ChangeState", "<DiffScript><Diff><Type>Modified</Type><Path>" + path + "/</Path><Value>" + value +
                                      "</Value></Diff></DiffScript>");
}

// The option must be among the arguments before the server process starts, so ViewerClient calls
// this in its initialiser list. Without it a session has no layout, views, studies or tasks, as
// the first test below shows.
std::vector<std::string> withViewer(std::vector<std::string> arguments) {
    arguments.push_back("--viewer");
    return arguments;
}

bool isDiff(const StreamPart& part) {
    return part.header("Content-Description") == "DiffScript";
}

// Gives the grey value from 0 to 255, or -1 when the picture cannot be decoded, which no pixel can
// be. The whole picture is decoded for a single pixel, so loops over it take coarse steps. The
// point must lie inside the picture. The width goes out through the pointer if the caller passes
// one.
int greyAt(const std::string& jpeg, int x, int y, int* width = nullptr) {
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    int grey = -1;
    if (tjDecompressHeader3(handle, bytes, jpeg.size(), &w, &h, &subsampling, &colourspace) == 0) {
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h);
        if (tjDecompress2(handle, bytes, jpeg.size(), pixels.data(), w, 0, h, TJPF_GRAY, 0) == 0) {
            grey = pixels[static_cast<size_t>(y) * w + x];
        }
    }
    tjDestroy(handle);
    if (width != nullptr) *width = w;
    return grey;
}

// One client of a viewer session, connected, with its response channel open.
struct ViewerClient {
    // The order matters. The stream is opened before ConnectSession is posted, so the
    // ApplicationState that answers it has a channel to arrive on. The checks are EXPECT and not
    // ASSERT, because a fatal check returns from its function and cannot be used in a constructor.
    // A state that does not come leaves `initial` empty, and the tests' own checks then fail.
    explicit ViewerClient(std::vector<std::string> arguments = {})
        : server(withViewer(std::move(arguments))), client(server.port()) {
        client.acquire();
        stream = client.openStream();
        EXPECT_EQ(200, client.post({command("ConnectSession")}));
        auto state = stream->waitForDescription("ApplicationState");
        EXPECT_TRUE(state);
        initial = state ? state->data : "";
    }

    // Asks the server for its present state instead of adding up the diff scripts, so the tests
    // can compare the two. It takes nothing from the stream. A request without an answer gives an
    // empty text.
    std::string state() {
        auto answer = client.http().Get("/_control/state");
        return answer ? answer->body : "";
    }
    // Read anew at each call, since a layout change replaces the cells. The first cell is taken
    // whatever its element is called. At protocol 2.3.0 the cells have no CellGuid, while their
    // ViewGuid is there.
    std::string cellGuid() { return xpathText(state(), "/ApplicationState/Layout/ImageCellList/*[1]/CellGuid"); }
    std::string viewGuid() { return xpathText(state(), "/ApplicationState/Layout/ImageCellList/*[1]/ViewGuid"); }
    // Sends a query that scripts or steers the viewer and gives back the HTTP status, so a test
    // can expect 200 as well as a refusal such as 400 or 404. -1 means that no answer came, which
    // no status can equal.
    int control(const std::string& query) {
        auto answer = client.http().Post(("/_control/viewer?" + query).c_str(), "", "text/plain");
        return answer ? answer->status : -1;
    }
    // Waits for the diff script that finishes the task; answers every diff script until then, in order.
    std::vector<std::string> followTask(const std::string& guid) {
        std::vector<std::string> scripts;
        std::string finished = "/TaskData/GUID-" + guid + "/State/";
        // Three things end the loop: the script that sets the task's state to Finished, the script
        // that takes the task off the list, or a wait that runs out. The script that ends it is
        // stored before the return, so scripts.back() is the one with the result, or with the
        // removal. Scripts about other things are kept as well.
        for (;;) {
            auto part = stream->waitFor(isDiff);
            if (!part) {
                ADD_FAILURE() << "the task " << guid << " did not finish";
                return scripts;
            }
            // A plain text search for the guid comes first, so the XPath queries run just for
            // scripts that mention this task.
            bool about = part->data.find(guid) != std::string::npos;
            scripts.push_back(part->data);
            if (about && xpathText(part->data, "//Diff[Path='" + finished + "']/Value") == "Finished") return scripts;
            if (about && xpathCount(part->data, "//Diff[Type='Removed' and Path='/TaskList/GUID-" + guid + "']") > 0) {
                return scripts; // left the list unfinished
            }
        }
    }
    // Loads a series into the first cell and returns the script that ended the task, or an empty
    // text if there was none. The study is sent as chest study whatever the series is; the tests
    // also use it for a series of another study. The guid must be new to the session.
    std::string load(const std::string& series, const std::string& guid) {
        EXPECT_EQ(200, client.post({command("LoadData", element("Identifier", "StudyInstanceUID=" + kChestStudy) +
                                                            element("Position", "0") +
                                                            element("SeriesInstanceUID", series) +
                                                            element("CellGuid", cellGuid()) +
                                                            element("TaskGuid", guid))}));
        auto scripts = followTask(guid);
        return scripts.empty() ? "" : scripts.back();
    }

    // Members are initialised in the order of their declaration. The server stands before the
    // client because the client's constructor needs its port, and on destruction the client and
    // the stream go before the server process ends.
    ServerProcess server;
    SessionClient client;
    std::unique_ptr<StreamReader> stream;
    std::string initial;
};

} // namespace

TEST(ReferenceServerViewer, WithoutTheOptionSessionsHaveNoViewerState) {
    ServerProcess server;
    SessionClient client(server.port());
    client.acquire();
    auto stream = client.openStream();
    ASSERT_EQ(200, client.post({command("ConnectSession")}));
    auto state = stream->waitForDescription("ApplicationState");
    ASSERT_TRUE(state);
    // One XPath joins the four parts that the viewer adds, so a single count of 0 rules out all of
    // them.
    EXPECT_EQ(0, xpathCount(state->data, "//Layout | //ViewList | //StudyManager | //TaskList"));
    EXPECT_EQ("Ready", xpathText(state->data, "//ApplicationState/AppStatus"));
    auto scripted = client.http().Post("/_control/viewer?result=Failed", "", "text/plain");
    ASSERT_TRUE(scripted);
    // The viewer's control address exists without the option too, but it answers with a conflict,
    // as there is no viewer to script.
    EXPECT_EQ(409, scripted->status);
}

TEST(ReferenceServerViewer, InitialStateFollowsTheProtocol) {
    // The rows stand on both sides of two changes of the protocol: the cells have a CellGuid at
    // 2.4.0 but not at 2.3.0, and the selection is called SelectedImageStack at 3.0.0 but
    // SelectedVolume at 2.4.0. Each row starts a server of its own.
    struct Case {
        const char* protocol;
        bool cellGuid;
        const char* selection;
    } cases[] = {{"2.3.0", false, "SelectedVolume"},
                 {"2.4.0", true, "SelectedVolume"},
                 {"3.0.0", true, "SelectedImageStack"},
                 {"4.1.0", true, "SelectedImageStack"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        ViewerClient viewer({"--protocol", c.protocol});
        const std::string& state = viewer.initial;
        EXPECT_EQ("Ready", xpathText(state, "//ApplicationState/AppStatus"));
        EXPECT_EQ("1x1", xpathText(state, "//ApplicationState/Layout/CurrentLayoutName"));
        ASSERT_EQ(1, xpathCount(state, "//ApplicationState/Layout/ImageCellList/*"));
        std::string view = xpathText(state, "//ApplicationState/Layout/ImageCellList/*/ViewGuid");
        EXPECT_EQ(36u, view.size());
        EXPECT_EQ(c.cellGuid ? 1 : 0, xpathCount(state, "//ApplicationState/Layout/ImageCellList/*/CellGuid"));
        EXPECT_EQ("0", xpathText(state, "//ImageCellList/*/x0"));
        EXPECT_EQ("1", xpathText(state, "//ImageCellList/*/y1"));
        // Entries of the view list are elements named "GUID-" and the view's guid, so the ViewGuid
        // found in the cell leads directly to its entry.
        std::string entry = "//ApplicationState/ViewList/GUID-" + view;
        EXPECT_EQ("2d", xpathText(state, entry + "/Type"));
        EXPECT_EQ("/Single2DView", xpathText(state, entry + "/ViewName"));
        EXPECT_EQ(1, xpathCount(state, entry + "/" + c.selection));
        // The condition counts just those entries that have both a Key and a Location, so one with
        // half its data would lower the number.
        EXPECT_EQ(30, xpathCount(state, "//ApplicationState/Metadata/Metadatum[Key and Location]"));
        EXPECT_EQ("2", xpathText(state, "//Metadatum[Key='#WINDOWLEVEL']/Location"));
        EXPECT_EQ("0", xpathText(state, "//Metadatum[Key='PatientsName']/Location"));
        // not(*) asks for an element that is present and has no children. Counting the children
        // and expecting 0 would also pass if the list itself were missing.
        EXPECT_EQ(1, xpathCount(state, "//ApplicationState/StudyManager/PatientList[not(*)]"));
        EXPECT_EQ(1, xpathCount(state, "//ApplicationState/TaskList[not(*)]"));
        EXPECT_EQ("12", xpathText(state, "//ApplicationState/MetadataFontSize"));
        EXPECT_EQ("false", xpathText(state, "//ApplicationState/Collaboration/HostSharingImages"));
        EXPECT_EQ(1, xpathCount(state, "//ApplicationState/Zentile/Collaboration/Sessions/*"));
        // Every kind of view starts navigating.
        for (const char* kind : {"Single2DView", "Single3DView", "MipMprView"}) {
            EXPECT_EQ("Navigate", xpathText(state, std::string("//ApplicationState/") + kind + "/InteractionMode"))
                << kind;
        }
    }
}

TEST(ReferenceServerViewer, LoadStepsTheTaskInSeparateScriptsAndListsTheSeries) {
    ViewerClient viewer;
    std::string guid = newGuid(1);
    std::string view = viewer.viewGuid();
    // The series alone is enough to load: the command leaves out the study and the position that
    // ViewerClient::load() sends.
    ASSERT_EQ(200, viewer.client.post({command("LoadData", element("SeriesInstanceUID", kAxialSeries) +
                                                               element("CellGuid", viewer.cellGuid()) +
                                                               element("TaskGuid", guid))}));
    auto scripts = viewer.followTask(guid);
    // The fewest scripts a load can take: one that lists the task and one for each of its three
    // later states.
    ASSERT_GE(scripts.size(), 4u);

    // Listed with its data, NotStarted, while the application is loading.
    const std::string& listed = scripts.front();
    // The task is inserted as one whole subtree, so its first values are read below a single
    // Value. Later changes have a Diff for each field, with the field in the Path, and need
    // another query.
    std::string data = "//Diff[Type='Inserted' and Path='/TaskData/GUID-" + guid + "']/Value";
    EXPECT_EQ("NotStarted", xpathText(listed, data + "/State"));
    EXPECT_EQ("LoadData", xpathText(listed, data + "/Type"));
    EXPECT_EQ(view, xpathText(listed, data + "/ViewGuid"));
    EXPECT_EQ("Loading Axial 1.0 mm", xpathText(listed, data + "/Message"));
    for (const char* field : {"Name", "ProgressEnd", "Progress", "ProgressUnit", "Cancellable", "Result",
                              "ExtendedResult"}) {
        EXPECT_EQ(1, xpathCount(listed, data + "/" + field)) << field;
    }
    EXPECT_EQ(guid, xpathText(listed, "//Diff[Path='/TaskList/GUID-" + guid + "']/Value/GUID"));
    EXPECT_EQ("Loading", xpathText(listed, "//Diff[Path='/AppStatus/']/Value"));

    // Each later state in a script of its own; the series reaches the study manager before the task finishes.
    std::vector<std::string> states;
    // The index of the script that brings the series. The two comparisons after the loop place it
    // strictly between the script that lists the task and the one that finishes it, so a client
    // that sees Finished already has the series.
    int studyManagerAt = -1;
    for (size_t i = 1; i < scripts.size(); ++i) {
        std::string state = "//Diff[Path='/TaskData/GUID-" + guid + "/State/']/Value";
        if (xpathCount(scripts[i], state) > 0) states.push_back(xpathText(scripts[i], state));
        if (xpathCount(scripts[i], "//Diff[Path='/StudyManager/PatientList']") > 0) studyManagerAt = int(i);
    }
    EXPECT_EQ((std::vector<std::string>{"IndefiniteProgress", "FiniteProgress", "Finished"}), states);
    EXPECT_GT(studyManagerAt, 0);
    EXPECT_LT(studyManagerAt, int(scripts.size()) - 1);
    const std::string& finished = scripts.back();
    EXPECT_EQ("Complete", xpathText(finished, "//Diff[Path='/TaskData/GUID-" + guid + "/Result/']/Value"));
    EXPECT_EQ("Ready", xpathText(finished, "//Diff[Path='/AppStatus/']/Value"));

    std::string state = viewer.state();
    std::string series = "//StudyManager/PatientList/Patient[ID='RS1001']/StudyList/Study[Uid='" + kChestStudy +
                         "']/SeriesList/Series[Uid='" + kAxialSeries + "']";
    EXPECT_EQ("StudyInstanceUID=" + kChestStudy + "&DicomRepository=ARCHIVE",
              xpathText(state, "//Study[Uid='" + kChestStudy + "']/RequestIdentifier"));
    ASSERT_EQ(2, xpathCount(state, series + "/VolumeList/Volume"));
    EXPECT_EQ("64", xpathText(state, series + "/VolumeList/Volume[1]/Depth"));
    std::string thumbnail = xpathText(state, series + "/VolumeList/Volume[1]/Thumbnail");
    // rfind() with position 0 can find a match just at the very start, so this tests a prefix. FF
    // D8 are the bytes that open a JPEG.
    EXPECT_EQ(0u, thumbnail.rfind("ffd8", 0)) << "a JPEG in hexadecimal";
    EXPECT_NE("0", xpathText(state, "//StudyManager/PatientListChangedAndDataLoadComplete"));

    // The acknowledgement removes the finished task; unknown and repeated ones change nothing.
    ASSERT_EQ(200, viewer.client.post({command("AcknowledgeTask", element("TaskGuid", newGuid(99)))}));
    ASSERT_EQ(200, viewer.client.post({command("AcknowledgeTask", element("TaskGuid", guid))}));
    auto removed = viewer.stream->waitFor([&](const StreamPart& part) {
        return isDiff(part) && part.data.find("Removed") != std::string::npos;
    });
    ASSERT_TRUE(removed);
    EXPECT_EQ(1, xpathCount(removed->data, "//Diff[Type='Removed' and Path='/TaskList/GUID-" + guid + "']"));
    EXPECT_EQ(1, xpathCount(removed->data, "//Diff[Type='Removed' and Path='/TaskData/GUID-" + guid + "']"));
    ASSERT_EQ(200, viewer.client.post({command("AcknowledgeTask", element("TaskGuid", guid))}));
    state = viewer.state();
    EXPECT_EQ(1, xpathCount(state, "//ApplicationState/TaskList[not(*)]"));
    EXPECT_EQ(1, xpathCount(state, "//ApplicationState/TaskData[not(*)]"));

    // A second series of the same study joins it; the first stays.
    viewer.load(kLungSeries, newGuid(2));
    state = viewer.state();
    EXPECT_EQ(1, xpathCount(state, "//StudyManager/PatientList/Patient"));
    EXPECT_EQ(2, xpathCount(state, "//Study[Uid='" + kChestStudy + "']/SeriesList/Series"));
}

TEST(ReferenceServerViewer, ScriptedAndRefusedTasksEndAsAsked) {
    // A row scripts an outcome, loads a series and says how the task must end. An empty result
    // marks a task that leaves the list without finishing; its message and extended result are
    // then not checked.
    struct Case {
        const char* name;
        std::string script;       // for /_control/viewer, or empty
        std::string series;
        const char* result;       // empty: leaves the list unfinished
        const char* message;
        const char* extended;
        bool listed;              // the series reaches the study manager
    } cases[] = {
        {"unknown series", "", kRoot + ".2.999", "Failed", "The series could not be loaded", "", false},
        {"series without pictures", "", kReportSeries, "Failed", "The series Radiology report has no images", "",
         false},
        {"failed", "result=Failed&message=Out%20of%20memory&stepMs=5", kAxialSeries, "Failed", "Out of memory", "",
         false},
        {"failed in part", "result=Failed&message=Some%20slices&extendedResult=PartlyLoaded", kAxialSeries, "Failed",
         "Some slices", "PartlyLoaded", true},
        {"unfinished", "unfinished=true", kAxialSeries, "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each row keeps one row's script, tasks and loaded series from reaching
        // the next.
        ViewerClient viewer;
        if (!c.script.empty()) {
            // The script must be in place before the load is posted, because it applies to the
            // next load.
            ASSERT_EQ(200, viewer.control(c.script));
        }
        std::string guid = newGuid(7);
        ASSERT_EQ(200, viewer.client.post({command("LoadData", element("SeriesInstanceUID", c.series) +
                                                                   element("TaskGuid", guid))}));
        auto scripts = viewer.followTask(guid);
        ASSERT_FALSE(scripts.empty());
        const std::string& last = scripts.back();
        // An XPath left open on purpose, in the middle of its quoted path. The checks below
        // complete it, for example with "/State/']", so one beginning serves the state, the
        // result, the message and the extended result.
        std::string data = "//Diff[Path='/TaskData/GUID-" + guid;
        if (*c.result == '\0') {
            EXPECT_EQ(1, xpathCount(last, "//Diff[Type='Removed' and Path='/TaskData/GUID-" + guid + "']"));
            EXPECT_EQ(0, xpathCount(last, data + "/State/']"));
        } else {
            EXPECT_EQ(c.result, xpathText(last, data + "/Result/']/Value"));
            EXPECT_EQ(c.message, xpathText(last, data + "/Message/']/Value"));
            EXPECT_EQ(c.extended, xpathText(last, data + "/ExtendedResult/']/Value"));
        }
        std::string state = viewer.state();
        // The application must be ready again however the task ended. A load that fails or
        // vanishes may not leave it at Loading.
        EXPECT_EQ("Ready", xpathText(state, "//ApplicationState/AppStatus"));
        EXPECT_EQ(c.listed ? 1 : 0, xpathCount(state, "//StudyManager//Series[Uid='" + kAxialSeries + "']"));
    }
}

TEST(ReferenceServerViewer, ForeignTaskRunsWithoutAClientAndTaskGuidsAreChecked) {
    ViewerClient viewer;
    auto answer = viewer.client.http().Post("/_control/viewer?foreign=true&stepMs=1", "", "text/plain");
    ASSERT_TRUE(answer);
    ASSERT_EQ(200, answer->status);
    // The guid is made by the server this time, so it has to be read from the answer before the
    // task can be followed.
    std::string guid = xpathText(answer->body, "/started/@task");
    ASSERT_EQ(36u, guid.size());
    auto scripts = viewer.followTask(guid);
    ASSERT_FALSE(scripts.empty());
    EXPECT_EQ("ServerTask", xpathText(scripts.front(), "//Diff[Path='/TaskData/GUID-" + guid + "']/Value/Type"));
    EXPECT_EQ("Complete", xpathText(scripts.back(), "//Diff[Path='/TaskData/GUID-" + guid + "/Result/']/Value"));
    EXPECT_EQ(400, viewer.control("stepMs=soon"));

    // A TaskGuid becomes part of element names: anything but a guid is refused, and so is one in use.
    for (const std::string& bad : {std::string("x/../../Zentile"), std::string("not a guid"), guid}) {
        SCOPED_TRACE(bad);
        // The batch itself is accepted with 200 even when a command in it is refused. The refusal
        // comes on the stream as a response-exception, and the response-id is there to have that
        // answer sent.
        ASSERT_EQ(200, viewer.client.post({command("LoadData", element("response-id", "load") +
                                                                   element("SeriesInstanceUID", kAxialSeries) +
                                                                   element("TaskGuid", bad))}));
        auto response = viewer.stream->waitForDescription("CommandResponses");
        ASSERT_TRUE(response);
        EXPECT_EQ(1, xpathCount(response->data, "//response-exception"));
    }
}

TEST(ReferenceServerViewer, SelectShowsTheStackInTheCellsView) {
    ViewerClient viewer({"--frame-window", "0"});
    std::string view = viewer.viewGuid();
    // The view gets its size and the full overlay before anything is loaded, so the pictures
    // collected below carry the text lines that are compared at the end.
    ASSERT_EQ(200, viewer.client.post({command("ConnectView", element("Path", "/Single2DView")),
                                       command("ResizeView", element("Path", "/Single2DView") +
                                                                 element("Width", "256") + element("Height", "256")),
                                       changeState("/MetadataDisplay", "1"),
                                       command("SetMetadataLevel", element("MetadataLevel", "Full"))}));
    // Nothing selected: a black picture.
    auto empty = viewer.stream->waitForDescription("/Single2DView");
    ASSERT_TRUE(empty);
    EXPECT_EQ(0, greyAt(empty->data, 64, 64) / 8);
    viewer.load(kAxialSeries, newGuid(1));
    viewer.load(kLungSeries, newGuid(2));

    struct Case {
        std::string stack;
        std::string start, end;
        int firstInstance, lastInstance; // the instances the stack's slices may show
        int expectedInstance;            // the one shown first
    } cases[] = {
        {"Stack_" + kAxialSeries + "_1", "0", "64", 65, 128, 96},   // the upper half, from its middle slice
        {"Stack_" + kAxialSeries + "_2", "63", "64", 64, 64, 64},    // "EndSlice" equal to the depth: the last
        {"Stack_" + kLungSeries + "_1", "10", "10", 11, 11, 11},
    };
    std::vector<std::string> pictures;
    int n = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stack);
        std::string guid = newGuid(++n);
        ASSERT_EQ(200, viewer.client.post({command("SelectData", element("VolumeName", c.stack) +
                                                                     element("StartSlice", c.start) +
                                                                     element("EndSlice", c.end) +
                                                                     element("ViewType", "2D") +
                                                                     element("CellGuid", viewer.cellGuid()) +
                                                                     element("TaskGuid", guid))}));
        auto scripts = viewer.followTask(guid);
        ASSERT_FALSE(scripts.empty());
        EXPECT_EQ("Complete", xpathText(scripts.back(), "//Diff[Path='/TaskData/GUID-" + guid + "/Result/']/Value"));
        std::string state = viewer.state();
        std::string entry = "//ViewList/GUID-" + view;
        EXPECT_EQ(c.stack, xpathText(state, entry + "/SelectedImageStack"));
        // Cuts the 6 characters of "Stack_" from the front and the 2 of "_1" from the end, which
        // leaves the series. This works for stack numbers of one digit.
        std::string series = c.stack.substr(6, c.stack.size() - 8);
        EXPECT_EQ(series + "." + std::to_string(c.expectedInstance),
                  xpathText(state, entry + "/CurrentSopInstanceUid"));
        // A newly selected stack starts with a picture marked TtfsState=Started. Waiting for the
        // mark passes over pictures that still belong to the wheel steps of the row before.
        auto picture = viewer.stream->waitFor([](const StreamPart& part) {
            return part.header("Content-Description") == "/Single2DView" &&
                   part.header("Content-Parameters").find("TtfsState=Started") != std::string::npos;
        });
        ASSERT_TRUE(picture);
        pictures.push_back(picture->data);

        // The wheel stays within the stack, and the current instance follows it.
        for (auto [delta, instance] : {std::pair{200, c.lastInstance}, std::pair{-200, c.firstInstance}}) {
            ASSERT_EQ(200, viewer.client.post({command("InputEvent", element("EventType", "MouseWheel") +
                                                                         element("Path", "/Single2DView") +
                                                                         element("Delta", std::to_string(delta)))}));
            auto frame = viewer.stream->waitForDescription("/Single2DView");
            ASSERT_TRUE(frame);
            EXPECT_EQ(series + "." + std::to_string(instance),
                      xpathText(viewer.state(), entry + "/CurrentSopInstanceUid"));
        }
    }
    // Each picture names its series' stack and the slice of the stack it shows.
    const std::vector<std::vector<std::string>> named = {
        {"Im: 32/64", "Se: 1", "Axial 1.0 mm (upper)"},
        {"Im: 64/64", "Se: 1", "Axial 1.0 mm (lower)"},
        {"Im: 11/128", "Se: 2", "Lung window"},
    };
    for (size_t i = 0; i < pictures.size() && i < named.size(); ++i) {
        auto lines = textLines(decodeGrey(pictures[i]), 'l');
        lines.resize(std::min<size_t>(lines.size(), 3));
        EXPECT_EQ(named[i], lines) << i;
    }
    EXPECT_NE(pictures[0], pictures[1]);
}

TEST(ReferenceServerViewer, SelectAndUnloadRefuseWhatIsNotLoaded) {
    ViewerClient viewer;
    std::string guid = newGuid(3);
    // The post succeeds although the stack is unknown. What cannot be carried out becomes a task
    // that ends with Failed and a message, so a client learns of it in the same way as of a failed
    // load.
    ASSERT_EQ(200, viewer.client.post({command("SelectData", element("VolumeName", "Stack_" + kAxialSeries + "_1") +
                                                                 element("TaskGuid", guid))}));
    auto scripts = viewer.followTask(guid);
    ASSERT_FALSE(scripts.empty());
    EXPECT_EQ("Failed", xpathText(scripts.back(), "//Diff[Path='/TaskData/GUID-" + guid + "/Result/']/Value"));
    EXPECT_EQ("The image stack Stack_" + kAxialSeries + "_1 is not loaded",
              xpathText(scripts.back(), "//Diff[Path='/TaskData/GUID-" + guid + "/Message/']/Value"));

    guid = newGuid(4);
    ASSERT_EQ(200, viewer.client.post({command("UnLoadData", element("StudyInstanceUID", kChestStudy) +
                                                                 element("TaskGuid", guid))}));
    scripts = viewer.followTask(guid);
    ASSERT_FALSE(scripts.empty());
    EXPECT_EQ("Failed", xpathText(scripts.back(), "//Diff[Path='/TaskData/GUID-" + guid + "/Result/']/Value"));
}

TEST(ReferenceServerViewer, UnloadRemovesTheStudyAndCollectionStepsSwitchStacks) {
    ViewerClient viewer;
    std::string view = viewer.viewGuid();
    viewer.load(kAxialSeries, newGuid(1));
    viewer.load(kRoot + ".2.9", newGuid(2)); // another patient's study
    std::string guid = newGuid(3);
    // The view is named by its ViewGuid here, where other tests name the cell; either leads to the
    // same view.
    ASSERT_EQ(200, viewer.client.post({command("SelectData", element("VolumeName", "Stack_" + kAxialSeries + "_1") +
                                                                 element("ViewGuid", view) + element("TaskGuid", guid))}));
    viewer.followTask(guid);

    // Stepping goes through the stacks of all loaded studies in the order they were loaded, and
    // wraps at both ends: from the other patient's stack, the last, on to the first, and from the
    // first back to the last. Each row starts where the row before it ended.
    struct Step {
        const char* command;
        std::string shown;
    } steps[] = {{"SelectNextImageCollection", "Stack_" + kAxialSeries + "_2"},
                 {"SelectNextImageCollection", "Stack_" + kRoot + ".2.9_1"},
                 {"SelectNextImageCollection", "Stack_" + kAxialSeries + "_1"},
                 {"SelectPreviousImageCollection", "Stack_" + kRoot + ".2.9_1"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shown);
        ASSERT_EQ(200, viewer.client.post({command(step.command, element("ViewGuid", view))}));
        // Passes over scripts that do not touch the selection, so that the value read next is the
        // result of this step.
        auto changed = viewer.stream->waitFor([](const StreamPart& part) {
            return isDiff(part) && part.data.find("SelectedImageStack") != std::string::npos;
        });
        ASSERT_TRUE(changed);
        EXPECT_EQ(step.shown, xpathText(changed->data, "//Diff[contains(Path,'SelectedImageStack')]/Value"));
    }

    guid = newGuid(4);
    ASSERT_EQ(200, viewer.client.post({command("UnLoadData", element("StudyInstanceUID", kChestStudy) +
                                                                 element("TaskGuid", guid))}));
    auto scripts = viewer.followTask(guid);
    ASSERT_FALSE(scripts.empty());
    EXPECT_EQ("Complete", xpathText(scripts.back(), "//Diff[Path='/TaskData/GUID-" + guid + "/Result/']/Value"));
    std::string state = viewer.state();
    EXPECT_EQ(0, xpathCount(state, "//StudyManager//Study[Uid='" + kChestStudy + "']"));
    EXPECT_EQ(1, xpathCount(state, "//StudyManager//Study[Uid='" + kRoot + ".1.4']"));
    EXPECT_EQ(1, xpathCount(state, "//StudyManager/PatientList/Patient"));
    // The view showed the other study's stack, which stays.
    EXPECT_EQ("Stack_" + kRoot + ".2.9_1", xpathText(state, "//ViewList/GUID-" + view + "/SelectedImageStack"));

    // Unloading the study a view shows leaves the view empty.
    guid = newGuid(5);
    ASSERT_EQ(200, viewer.client.post({command("UnLoadData", element("StudyInstanceUID", kRoot + ".1.4") +
                                                                 element("TaskGuid", guid))}));
    viewer.followTask(guid);
    state = viewer.state();
    // not(node()) also rules out text, so the element must be present and quite empty. A check for
    // children alone would still pass with a stack name left in it.
    EXPECT_EQ(1, xpathCount(state, "//ViewList/GUID-" + view + "/SelectedImageStack[not(node())]"));
    EXPECT_EQ(1, xpathCount(state, "//ViewList/GUID-" + view + "/CurrentSopInstanceUid[not(node())]"));
    EXPECT_EQ(1, xpathCount(state, "//StudyManager/PatientList[not(*)]"));
}

namespace {

// A host's viewer session with a participant who joined through a share.
struct SharedViewer {
    // The guest is a second client of the host's server and is built from host.server.port(), so
    // `host` must be declared before `guest`. The default arguments switch off the frame window,
    // because the tests acknowledge no pictures.
    explicit SharedViewer(std::vector<std::string> arguments = {"--frame-window", "0"})
        : host(std::move(arguments)), guest(host.server.port()) {
        // The host asks for a share of its own session with a password. The answer holds the
        // address the guest joins with that password, and the guest then connects like any client.
        // Both session ids are read from the states the two received, since the rights are stored
        // below elements named after them.
        std::string request = "<Share><password>letmein</password><timeout>3600</timeout><connectionUrl>" +
                              host.client.sessionAddress() + "</connectionUrl></Share>";
        auto share = host.client.http().Post("/zentile/share", host.client.auth(), request, "text/xml");
        EXPECT_TRUE(share && share->status == 200);
        guest.join(xpathText(share ? share->body : "", "/Share/shareUrl"), "letmein");
        guestStream = guest.openStream();
        EXPECT_EQ(200, guest.post({command("ConnectSession")}));
        auto state = guestStream->waitForDescription("ApplicationState");
        EXPECT_TRUE(state);
        guestId = state ? xpathText(state->data, "/*/SessionID") : "";
        hostId = xpathText(host.initial, "/*/SessionID");
    }
    std::string userInfo(const std::string& id) {
        return "//Zentile/Collaboration/Sessions/SessionId-" + id + "/UserInfo";
    }
    // The slice of the view as the host's server lists it, counted from 0. The tests read it
    // before and after a command to see whether the command had an effect.
    std::string slice() {
        auto sessions = host.client.http().Get("/_control/sessions");
        return sessions ? xpathText(sessions->body, "//view[@name='/Single2DView']/@slice") : "";
    }
    // A change of the guest's own rights by the host, as its client writes it; waits until the guest has it.
    void grant(const std::string& field, const std::string& value) {
        // The host writes the right as an ordinary state change, and the method returns once the
        // guest has received that change. What the guest posts next is therefore judged by the new
        // right. A fatal check here leaves just this method; the test goes on.
        std::string path = "/Zentile/Collaboration/Sessions/SessionId-" + guestId + "/UserInfo/" + field + "/";
        ASSERT_EQ(200, host.client.post({command("ChangeState", "<DiffScript><Diff><Type>Modified</Type><Path>" + path +
                                                                    "</Path><Value>" + value +
                                                                    "</Value></Diff></DiffScript>")}));
        ASSERT_TRUE(guestStream->waitFor([&](const StreamPart& part) {
            return isDiff(part) && part.data.find(path) != std::string::npos;
        }));
    }
    // Five units of the wheel move five slices where they are allowed, so an accepted step can be
    // told from a refused one by the slice alone.
    void wheel(SessionClient& client) {
        ASSERT_EQ(200, client.post({command("InputEvent", element("EventType", "MouseWheel") +
                                                              element("Path", "/Single2DView") +
                                                              element("Delta", "5"))}));
    }

    ViewerClient host;
    SessionClient guest;
    std::unique_ptr<StreamReader> guestStream;
    std::string hostId;
    std::string guestId;
};

} // namespace

TEST(ReferenceServerViewer, ParticipantsActOnlyWithinTheRightsTheHostGives) {
    SharedViewer shared;
    std::string state = shared.host.state();
    std::string hostJoined = xpathText(state, shared.userInfo(shared.hostId) + "/jointime");
    std::string guestJoined = xpathText(state, shared.userInfo(shared.guestId) + "/jointime");
    EXPECT_LT(std::stod(hostJoined), std::stod(guestJoined));

    // Both have the view; the host loads and selects a stack into it.
    for (SessionClient* client : {&shared.host.client, &shared.guest}) {
        ASSERT_EQ(200, client->post({command("ConnectView", element("Path", "/Single2DView")),
                                     command("ResizeView", element("Path", "/Single2DView") + element("Width", "64") +
                                                               element("Height", "64"))}));
    }
    ASSERT_TRUE(shared.guestStream->waitForDescription("/Single2DView")) << "its own view commands are served";
    shared.host.load(kLungSeries, newGuid(1));
    ASSERT_EQ(200, shared.host.client.post({command("SelectData", element("VolumeName", "Stack_" + kLungSeries + "_1") +
                                                                      element("TaskGuid", newGuid(2)))}));
    shared.host.followTask(newGuid(2));
    std::string before = shared.slice();

    // Without the right, the guest's input, layout and load commands change nothing, and it cannot give itself
    // the right; its batches are recorded all the same.
    auto batches = shared.host.client.http().Get("/_control/batches");
    // Remembers where the record of batches stands before the guest posts. Asking later with
    // "since" then counts the guest's batches alone: the wheel and the three commands, two in all.
    std::string next = batches ? xpathText(batches->body, "/batches/@next") : "0";
    shared.wheel(shared.guest);
    ASSERT_EQ(200, shared.guest.post({command("ChangeLayout", element("RequestedLayoutName", "2x2")),
                                      command("LoadData", element("SeriesInstanceUID", kAxialSeries) +
                                                              element("TaskGuid", newGuid(3))),
                                      command("ChangeState", "<DiffScript><Diff><Type>Modified</Type><Path>"
                                                             "/Zentile/Collaboration/Sessions/SessionId-" +
                                                                 shared.guestId +
                                                                 "/UserInfo/interact/</Path><Value>1</Value></Diff>"
                                                                 "</DiffScript>")}));
    batches = shared.host.client.http().Get(("/_control/batches?min=2&wait=20&since=" + next).c_str());
    ASSERT_TRUE(batches);
    EXPECT_EQ(2, xpathCount(batches->body, "//batch"));
    state = shared.host.state();
    EXPECT_EQ(before, shared.slice());
    EXPECT_EQ("1x1", xpathText(state, "//Layout/CurrentLayoutName"));
    EXPECT_EQ(0, xpathCount(state, "//TaskData/GUID-" + newGuid(3)));
    // A right that was not given has no element at all, so its absence is checked and not a value
    // of 0.
    EXPECT_EQ(0, xpathCount(state, shared.userInfo(shared.guestId) + "/interact"));

    // Nor do its direct writes of what everyone's views show: the presets, the slab and the quality, each by its
    // own path or by a whole subtree replaced.
    const std::string settings[][3] = {
        {"/Presets2D/SelectedIndex/", "2", "//Presets2D/SelectedIndex"},
        {"/Presets3D/SelectedIndex/", "1", "//Presets3D/SelectedIndex"},
        {"/MipMprView/Slab/SlabAtThickness/", "3", "//MipMprView/Slab/Thickness"},
        {"/Zentile/FullQuality/", "10", "//Zentile/FullQuality"},
        {"/Zentile/InteractiveQuality/", "5", "//Zentile/InteractiveQuality"},
        {"/Presets2D/", "", "//Presets2D/SelectedIndex"},
    };
    for (const auto& [path, value, shown] : settings) {
        SCOPED_TRACE(path);
        // The value is read just before the attempt, so the row does not depend on what the
        // setting starts with.
        const std::string was = xpathText(shared.host.state(), shown);
        const std::string diff = value.empty() ? "<Diff><Type>Removed</Type><Path>" + path + "</Path></Diff>"
                                               : "<Diff><Type>Modified</Type><Path>" + path + "</Path><Value>" + value +
                                                     "</Value></Diff>";
        ASSERT_EQ(200, shared.guest.post({command("ChangeState", "<DiffScript>" + diff + "</DiffScript>")}));
        EXPECT_EQ(was, xpathText(shared.host.state(), shown));
    }
    EXPECT_EQ(before, shared.slice());

    // Granted, its input moves the view.
    shared.grant("interact", "1");
    shared.wheel(shared.guest);
    ASSERT_TRUE(shared.guestStream->waitFor([](const StreamPart& part) {
        return isDiff(part) && part.data.find("CurrentSopInstanceUid") != std::string::npos;
    }));
    // The lung stack starts at its middle slice, 63, and five steps lead to 68. The script awaited
    // before this shows that the guest also hears of the new instance.
    EXPECT_EQ(std::to_string(std::stoi(before) + 5), shared.slice());

    // Removed, the mark reaches it; it changes nothing but its own entries.
    shared.grant("remove", "true");
    before = shared.slice();
    shared.wheel(shared.guest);
    std::string own = "/Zentile/Collaboration/Sessions/SessionId-" + shared.guestId + "/MarkupVisible/";
    // One script holds a change that must be refused and one to the guest's own entry that must be
    // accepted, so the rights are judged for each entry and not for the script as a whole. Once
    // the host receives the accepted change, the script has been handled, and the other values can
    // be checked.
    ASSERT_EQ(200, shared.guest.post({command("ChangeState", "<DiffScript>"
                                                             "<Diff><Type>Modified</Type><Path>/Presets2D/SelectedIndex/"
                                                             "</Path><Value>2</Value></Diff>"
                                                             "<Diff><Type>Modified</Type><Path>" +
                                                                 own + "</Path><Value>False</Value></Diff>"
                                                                       "</DiffScript>")}));
    ASSERT_TRUE(shared.host.stream->waitFor([&](const StreamPart& part) {
        return isDiff(part) && part.data.find(own) != std::string::npos;
    }));
    state = shared.host.state();
    EXPECT_EQ("False", xpathText(state, "//Zentile/Collaboration/Sessions/SessionId-" + shared.guestId + "/MarkupVisible"));
    EXPECT_EQ("0", xpathText(state, "//Presets2D/SelectedIndex"));
    EXPECT_EQ(before, shared.slice());
}

TEST(ReferenceServerViewer, OnlyTheOwnerWritesRightsAndARemovedParticipantThatStaysIsEnded) {
    // The short grace lets the test wait for the server to end the removed guest's connection.
    SharedViewer shared({"--frame-window", "0", "--removed-grace", "400"});
    shared.grant("interact", "1");
    // Even with the right to interact, a participant writes no one's rights: not its own, not the owner's.
    const std::string hostRights = "/Zentile/Collaboration/Sessions/SessionId-" + shared.hostId + "/UserInfo/";
    const std::string guestRights = "/Zentile/Collaboration/Sessions/SessionId-" + shared.guestId + "/UserInfo/";
    auto write = [](const std::string& path, const std::string& value) {
        return "<Diff><Type>Modified</Type><Path>" + path + "</Path><Value>" + value + "</Value></Diff>";
    };
    // The four entries try both directions: the guest giving up its own right and marking itself
    // removed, and doing the same to the host. None may take effect, although the guest may
    // interact at this point.
    ASSERT_EQ(200, shared.guest.post({command("ChangeState", "<DiffScript>" + write(guestRights + "interact/", "0") +
                                                                 write(guestRights + "remove/", "true") +
                                                                 write(hostRights + "remove/", "true") +
                                                                 write(hostRights + "interact/", "0") +
                                                                 "</DiffScript>")}));
    std::string state = shared.host.state();
    EXPECT_EQ("1", xpathText(state, shared.userInfo(shared.guestId) + "/interact"));
    EXPECT_EQ(0, xpathCount(state, shared.userInfo(shared.guestId) + "/remove"));
    EXPECT_EQ(0, xpathCount(state, shared.userInfo(shared.hostId) + "/remove"));
    // The owner has no "interact" entry: it needs no such right, and the refused write may not
    // leave one behind.
    EXPECT_EQ(0, xpathCount(state, shared.userInfo(shared.hostId) + "/interact"));

    // The owner removes it; it does not leave, so the server ends its stream after the grace and the owner sees
    // its entry go.
    shared.grant("remove", "true");
    EXPECT_TRUE(shared.guestStream->waitForEnd());
    // Both texts must be in one script. "Removed" alone could come from another entry, and the
    // session id alone also appears in the script that set the mark.
    ASSERT_TRUE(shared.host.stream->waitFor([&](const StreamPart& part) {
        return isDiff(part) && part.data.find("Removed") != std::string::npos &&
               part.data.find("SessionId-" + shared.guestId) != std::string::npos;
    }));
    auto sessions = shared.host.client.http().Get("/_control/sessions");
    ASSERT_TRUE(sessions);
    // One connection is left, the host's own.
    EXPECT_EQ(1, xpathCount(sessions->body, "//connection"));
    EXPECT_EQ(0, xpathCount(shared.host.state(), "//Zentile/Collaboration/Sessions/SessionId-" + shared.guestId));
    EXPECT_NE(200, shared.guest.post({command("Ping")})) << "its connection is gone";
}

namespace {

std::string cellsOf(const std::string& state) {
    // "type name x0 x1 y0 y1" per cell, in order
    std::string out;
    int count = xpathCount(state, "//Layout/ImageCellList/*");
    for (int i = 1; i <= count; ++i) {
        std::string cell = "//Layout/ImageCellList/*[" + std::to_string(i) + "]";
        std::string view = "//ViewList/GUID-" + xpathText(state, cell + "/ViewGuid");
        out += xpathText(state, view + "/Type") + " " + xpathText(state, view + "/ViewName") + " " +
               xpathText(state, cell + "/x0") + " " + xpathText(state, cell + "/x1") + " " +
               xpathText(state, cell + "/y0") + " " + xpathText(state, cell + "/y1") + ";";
    }
    return out;
}

} // namespace

TEST(ReferenceServerViewer, LayoutsChangeInOneScriptAndKeepTheirViews) {
    // The oldest tested protocol has cells without a CellGuid, the newest has them. The layouts
    // themselves must come out the same.
    for (const char* protocol : {"2.3.0", "4.1.0"}) {
        SCOPED_TRACE(protocol);
        ViewerClient viewer({"--protocol", protocol});
        const bool cellGuids = std::string(protocol) == "4.1.0";
        struct Step {
            std::string name;
            bool byServer;   // through /_control/layout
            int keepCell;    // the view of this cell (1-based) is named to stay in the first cell; 0: none
            std::string cells;
        } steps[] = {
            {"1x2", false, 0, "2d /Single2DView 0 0.5 0 1;2d /Single2DView2 0.5 1 0 1;"},
            {"2x1", false, 2, "2d /Single2DView2 0 1 0.5 1;2d /Single2DView 0 1 0 0.5;"},
            {"2x2", true, 0,
             "2d /Single2DView 0 0.5 0.5 1;2d /Single2DView2 0.5 1 0.5 1;2d /Single2DView3 0 0.5 0 0.5;"
             "2d /Single2DView4 0.5 1 0 0.5;"},
            {"3d 1x1", false, 0, "3d /Single3DView 0 1 0 1;"},
            {"MipMpr Thick Slab 1x1", false, 0, "MipMprThickSlab /MipMprView/ThickSlabPane 0 1 0 1;"},
            {"MipMpr", true, 0,
             "MipMprAcquisition /MipMprView/AcquisitionPane 0 0.5 0.5 1;MipMprThickSlab /MipMprView/ThickSlabPane 0.5 1 "
             "0.5 1;MipMprOrtho1 /MipMprView/Ortho1Pane 0 0.5 0 0.5;MipMprOrtho2 /MipMprView/Ortho2Pane 0.5 1 0 0.5;"},
            {"Full Screen", true, 3, "MipMprOrtho1 /MipMprView/Ortho1Pane 0 1 0 1;"},
            {"1x1", false, 0, "2d /Single2DView 0 1 0 1;"},
        };
        std::set<std::string> listed;
        std::string lastChanged = xpathText(viewer.initial, "//Layout/Changed");
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            std::string before = viewer.state();
            // The guid is read before the change, while the cell to keep still exists. Without
            // one, the command sends an empty ViewGuid and the control address gets no "view" at
            // all.
            std::string keep = step.keepCell == 0 ? std::string()
                                                  : xpathText(before, "//Layout/ImageCellList/*[" +
                                                                          std::to_string(step.keepCell) + "]/ViewGuid");
            if (step.byServer) {
                // Several layout names contain spaces, which have to be encoded before they can
                // stand in a query.
                std::string query = "/_control/layout?name=" + httplib::detail::encode_query_param(step.name) +
                                    (keep.empty() ? "" : "&view=" + keep);
                auto answer = viewer.client.http().Post(query.c_str(), "", "text/plain");
                ASSERT_TRUE(answer);
                ASSERT_EQ(200, answer->status) << answer->body;
            } else {
                ASSERT_EQ(200, viewer.client.post({command("ChangeLayout", element("RequestedLayoutName", step.name) +
                                                                               element("ViewGuid", keep))}));
            }
            // One script: the cells, the views new to the list, the name, and last a new text at "Changed".
            auto script = viewer.stream->waitFor(isDiff);
            ASSERT_TRUE(script);
            // XPath has no index from the end in this form, so the count of the entries is used as
            // the position of the last one. "Changed" must come last, because it tells a client
            // that the rest of the layout is in place.
            int entries = xpathCount(script->data, "//Diff");
            EXPECT_EQ("/Layout/Changed/", xpathText(script->data, "//Diff[" + std::to_string(entries) + "]/Path"));
            EXPECT_EQ(step.name, xpathText(script->data, "//Diff[Path='/Layout/CurrentLayoutName/']/Value"));
            EXPECT_EQ(1, xpathCount(script->data, "//Diff[Path='/Layout/ImageCellList']"));
            std::string state = viewer.state();
            EXPECT_EQ(step.cells, cellsOf(state));
            EXPECT_NE(lastChanged, xpathText(state, "//Layout/Changed"));
            lastChanged = xpathText(state, "//Layout/Changed");
            int cells = xpathCount(state, "//Layout/ImageCellList/*");
            EXPECT_EQ(cellGuids ? cells : 0, xpathCount(state, "//Layout/ImageCellList/*/CellGuid"));
            // Views once listed stay listed.
            int views = xpathCount(state, "//ViewList/*");
            // Collects the names seen so far over all steps. If the set is as large as the list,
            // no view has been dropped and none is listed twice, even when the present layout
            // shows just one of them.
            for (int i = 1; i <= views; ++i) {
                listed.insert(xpathText(state, "//ViewList/*[" + std::to_string(i) + "]/ViewName"));
            }
            EXPECT_EQ(static_cast<int>(listed.size()), views);
        }
        // Four 2D views, the 3D view, and the thick slab, acquisition and two ortho panes: 4 + 1 +
        // 4 = 9.
        EXPECT_EQ(9u, listed.size());

        // A layout the server does not make, and a full screen of one cell, change nothing.
        ASSERT_EQ(200, viewer.client.post({command("ChangeLayout", element("response-id", "bad") +
                                                                       element("RequestedLayoutName", "3x3"))}));
        auto refused = viewer.stream->waitForDescription("CommandResponses");
        ASSERT_TRUE(refused);
        EXPECT_EQ("Unknown layout 3x3", xpathText(refused->data, "//response-exception/Message"));
        // At this point the layout is "1x1", and a single cell cannot be enlarged. The control
        // address refuses this with 422, while the unknown layout sent as a command came back as
        // an exception on the stream.
        auto full = viewer.client.http().Post("/_control/layout?name=Full%20Screen", "", "text/plain");
        ASSERT_TRUE(full);
        EXPECT_EQ(422, full->status);
        EXPECT_EQ("1x1", xpathText(viewer.state(), "//Layout/CurrentLayoutName"));
    }
}

TEST(ReferenceServerViewer, LayoutCommandsPresetsAndSlabChangeTheState) {
    ViewerClient viewer({"--frame-window", "0"});
    // The rows run one after another on the same viewer. The third switches off what the first
    // switched on. The thickness 99 is no valid choice and leaves the 10 that the row before it
    // set. The last row checks that its command leaves the link between the views alone.
    struct Case {
        std::string command;
        std::string path;
        std::string value;
    } cases[] = {
        {command("LinkViews", element("Enable", "1") + element("LinkType", "PositionLinking")),
         "//ViewLinkInfo/Position/Enabled", "1"},
        {command("LinkViews", element("Enable", "1") + element("LinkType", "RelativeSliceLinking")),
         "//ViewLinkInfo/SliceNumber/Enabled", "1"},
        {command("LinkViews", element("Enable", "0") + element("LinkType", "PositionLinking")),
         "//ViewLinkInfo/Position/Enabled", "0"},
        {command("ShowGspsData", element("Enable", "True")), "//Single2DView/ShowGspsData", "True"},
        {command("ShowGspsData", element("Enable", "False")), "//Single2DView/ShowGspsData", "False"},
        {changeState("/MipMprView/Slab/SlabAtThickness", "3"), "//MipMprView/Slab/Thickness", "10"},
        {changeState("/MipMprView/Slab/SlabAtThickness", "99"), "//MipMprView/Slab/Thickness", "10"},
        {command("SetConfidentialMetadataVisibility", element("Visible", "1")), "//ViewLinkInfo/Position/Enabled", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(200, viewer.client.post({c.command}));
        EXPECT_EQ(c.value, xpathText(viewer.state(), c.path));
    }

    // A chosen preset's window goes to the views of its kind.
    ASSERT_EQ(200, viewer.client.post({command("ChangeLayout", element("RequestedLayoutName", "3d 1x1"))}));
    for (const char* view : {"/Single2DView", "/Single3DView"}) {
        ASSERT_EQ(200, viewer.client.post({command("ConnectView", element("Path", view)),
                                           command("ResizeView", element("Path", view) + element("Width", "32") +
                                                                     element("Height", "32"))}));
    }
    // Gives the width and the centre as one text, in the form the server prints them with six
    // decimals, which is why the expected values below are texts too.
    auto window = [&](const std::string& view) {
        auto sessions = viewer.client.http().Get("/_control/sessions");
        std::string at = "//session/view[@name='" + view + "']";
        return sessions ? xpathText(sessions->body, at + "/@windowWidth") + " " +
                              xpathText(sessions->body, at + "/@windowCenter")
                        : "";
    };
    // A preset goes to views of its own kind: the 2D view takes 1500 and -600 while the 3D view
    // stays at 400 and 40, and then the other way round. Index 9 is not in the list and changes
    // nothing.
    ASSERT_EQ(200, viewer.client.post({changeState("/Presets2D/SelectedIndex", "1")}));
    EXPECT_EQ("1500.000000 -600.000000", window("/Single2DView"));
    EXPECT_EQ("400.000000 40.000000", window("/Single3DView"));
    ASSERT_EQ(200, viewer.client.post({changeState("/Presets3D/SelectedIndex", "2")}));
    EXPECT_EQ("2000.000000 500.000000", window("/Single3DView"));
    EXPECT_EQ("1500.000000 -600.000000", window("/Single2DView"));
    ASSERT_EQ(200, viewer.client.post({changeState("/Presets2D/SelectedIndex", "9")}));
    EXPECT_EQ("1500.000000 -600.000000", window("/Single2DView"));
    auto frame = viewer.stream->waitForDescription("/Single3DView");
    ASSERT_TRUE(frame);
}

namespace {

// Builds an event for the 2D view. The last argument sets the modifiers; wheel and key events need
// other elements and are composed where they are used.
std::string input(const std::string& event, int x, int y, int buttons, int modifiers = 0) {
    return command("InputEvent", element("EventType", event) + element("Path", "/Single2DView") +
                                     element("X", std::to_string(x)) + element("Y", std::to_string(y)) +
                                     element("Buttons", std::to_string(buttons)) +
                                     element("Modifiers", std::to_string(modifiers)));
}

// A drag as the client's gestures send it: enter, hover, button down, moves with the button held, button up,
// leave at (0, 0).
std::vector<std::string> drag(const std::string& path, int buttons, int modifiers, int dx, int dy) {
    auto event = [&](const std::string& type, int x, int y, int held, int mods) {
        return command("InputEvent", element("EventType", type) + element("Path", path) +
                                         element("X", std::to_string(x)) + element("Y", std::to_string(y)) +
                                         element("Buttons", std::to_string(held)) +
                                         element("Modifiers", std::to_string(mods)));
    };
    // The move is sent in two parts, and the halves are whole numbers: for dy = -9 the middle
    // point is 100 - 4 = 96 and the end 91. The result must depend on the whole way and not on how
    // it was split. The hover before the press and the leave at (0, 0) after the release have no
    // button held, so neither may count as part of the drag.
    return {event("MouseEnter", 0, 0, 0, 0),
            event("MouseMove", 100, 100, 0, 0),
            event("MouseDown", 100, 100, buttons, modifiers),
            event("MouseMove", 100 + dx / 2, 100 + dy / 2, buttons, modifiers),
            event("MouseMove", 100 + dx, 100 + dy, buttons, modifiers),
            event("MouseUp", 100 + dx, 100 + dy, 0, modifiers),
            event("MouseLeave", 0, 0, 0, 0)};
}

// A positive step enlarges by a factor of 1.1 and a negative one shrinks by it, about the given
// point. Zero steps change nothing, but with interactive quality off they mark the end of a pinch,
// so that the view is drawn once more at full quality.
std::string zoom(const std::string& path, int x, int y, int steps, bool interactive) {
    return command("ZoomImage", element("Path", path) + element("X", std::to_string(x)) +
                                    element("Y", std::to_string(y)) + element("Zoom", std::to_string(steps)) +
                                    element("UseInteractiveQuality", interactive ? "true" : "false"));
}

// Key 36 is the viewer's reset: it puts slice, window, zoom and pan back to what the view had when
// its stack was selected. The tests send it between rows so that each row starts from the same
// view.
std::string resetKey(const std::string& path) {
    return command("InputEvent", element("EventType", "KeyDown") + element("Path", path) + element("KeyCode", "36") +
                                     element("Modifiers", "0"));
}

// What the server says a view shows, from /_control/sessions.
struct Shown {
    // The slice counts from 0, while the last part of the instance counts from 1. Zoom is a factor
    // with 1 for the fitted picture, and the pan is in pixels.
    int slice = 0;
    double windowWidth = 0, windowCenter = 0, zoom = 0, panX = 0, panY = 0;
    std::string instance;
};

Shown shownBy(SessionClient& client, const std::string& path) {
    auto answer = client.http().Get("/_control/sessions");
    std::string body = answer ? answer->body : "";
    std::string view = "//session/view[@name='" + path + "']/@";
    // std::stod throws on an empty text, which is what a missing attribute or a missing answer
    // leaves. The failure is recorded here and -9999 returned, so the test goes on and reports its
    // other checks too.
    auto number = [&](const char* name) {
        try {
            return std::stod(xpathText(body, view + name));
        } catch (const std::exception&) {
            ADD_FAILURE() << path << " has no " << name;
            return -9999.0;
        }
    };
    Shown shown;
    shown.slice = static_cast<int>(number("slice"));
    shown.windowWidth = number("windowWidth");
    shown.windowCenter = number("windowCenter");
    shown.zoom = number("zoom");
    shown.panX = number("panX");
    shown.panY = number("panY");
    shown.instance = xpathText(body, view + "currentSopInstanceUid");
    return shown;
}

} // namespace

TEST(ReferenceServerViewer, TheViewersMouseWheelKeysAndZoomMoveTheView) {
    ViewerClient viewer({"--frame-window", "0"});
    ASSERT_EQ(200, viewer.client.post({command("ConnectView", element("Path", "/Single2DView")),
                                       command("ResizeView", element("Path", "/Single2DView") +
                                                                 element("Width", "200") + element("Height", "200"))}));
    viewer.load(kLungSeries, newGuid(1));
    ASSERT_EQ(200, viewer.client.post({command("SelectData", element("VolumeName", "Stack_" + kLungSeries + "_1") +
                                                                 element("TaskGuid", newGuid(2)))}));
    viewer.followTask(newGuid(2));
    const Shown start = shownBy(viewer.client, "/Single2DView");
    // With 128 slices numbered 0 to 127 the middle is 127 / 2 = 63, and slice 63 is instance 64.
    // The numbers of the rows below count on this start.
    ASSERT_EQ(63, start.slice) << "the middle of the stack";
    ASSERT_EQ(kLungSeries + ".64", start.instance);

    // Slice and window are given as changes against the start, zoom and pan as the values
    // themselves, since the view starts at a zoom of 1 and a pan of 0.
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        int slice;                       // change of the slice
        double width, centre;            // change of the window
        double zoom, panX, panY;         // the zoom and pan after it
    } cases[] = {
        {"button 1 down by 40 pixels: ten slices", drag("/Single2DView", 1, 0, 0, 40), 10, 0, 0, 1, 0, 0},
        {"button 1 up by 9 pixels: two slices", drag("/Single2DView", 1, 0, 0, -9), -2, 0, 0, 1, 0, 0},
        {"button 1 across: no slice", drag("/Single2DView", 1, 0, 30, 2), 0, 0, 0, 1, 0, 0},
        {"button 2: x the width, y the centre", drag("/Single2DView", 2, 0, 50, 10), 0, 100, -20, 1, 0, 0},
        {"button 1 with modifier 1 pans", drag("/Single2DView", 1, 1, 30, -20), 0, 0, 0, 1, 30, -20},
        {"a wheel step per unit", {command("InputEvent", element("EventType", "MouseWheel") +
                                                             element("Path", "/Single2DView") + element("X", "5") +
                                                             element("Y", "5") + element("Delta", "3"))},
         3, 0, 0, 1, 0, 0},
        {"the wheel stops at the stack's end", {command("InputEvent", element("EventType", "MouseWheel") +
                                                                          element("Path", "/Single2DView") +
                                                                          element("Delta", "-2147483648"))},
         -63, 0, 0, 1, 0, 0},
        {"a huge step stops at its other end", {command("InputEvent", element("EventType", "MouseWheel") +
                                                                          element("Path", "/Single2DView") +
                                                                          element("Delta", "99999999999"))},
         64, 0, 0, 1, 0, 0},
        {"zoom about the centre", {zoom("/Single2DView", 100, 100, 5, true), zoom("/Single2DView", 100, 100, 0, false)},
         0, 0, 0, std::pow(1.1, 5), 0, 0},
        {"zoom about a point right of it", {zoom("/Single2DView", 150, 60, 2, false)},
         0, 0, 0, 1.21, 50 * (1 - 1.21), -40 * (1 - 1.21)},
        {"zoom out and in again", {zoom("/Single2DView", 150, 60, -3, true), zoom("/Single2DView", 150, 60, 3, false)},
         0, 0, 0, 1, 0, 0},
    };
    // The rows are independent of each other because each ends with the reset. That the reset
    // works is checked in every round, after another kind of change each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(200, viewer.client.post(c.commands));
        Shown after = shownBy(viewer.client, "/Single2DView");
        // The two extreme wheel steps must stop at the ends: from slice 63 down to 0 is -63, and
        // up to 127 is 64. The larger one, 99999999999, does not even fit into 32 bits and must
        // still be taken as a very large step.
        EXPECT_EQ(start.slice + c.slice, after.slice);
        EXPECT_NEAR(start.windowWidth + c.width, after.windowWidth, 1e-3);
        EXPECT_NEAR(start.windowCenter + c.centre, after.windowCenter, 1e-3);
        EXPECT_NEAR(c.zoom, after.zoom, 1e-3);
        // Zooming keeps the point under the pointer in place. The view is 200 pixels wide and high
        // with its centre at (100, 100), so the point (150, 60) lies at (50, -40) from it. At 1.1
        // * 1.1 = 1.21 the pan must be 50 * (1 - 1.21) = -10.5 and -40 * (1 - 1.21) = 8.4. About
        // the centre itself the pan stays 0.
        EXPECT_NEAR(c.panX, after.panX, 1e-3);
        EXPECT_NEAR(c.panY, after.panY, 1e-3);
        // The current instance follows every slice shown, numbered from 1.
        EXPECT_EQ(kLungSeries + "." + std::to_string(after.slice + 1), after.instance);
        EXPECT_EQ(after.instance, xpathText(viewer.state(), "//ViewList/GUID-" + viewer.viewGuid() +
                                                                 "/CurrentSopInstanceUid"));

        // Key 36 brings back what the view showed when the stack was chosen.
        ASSERT_EQ(200, viewer.client.post({resetKey("/Single2DView")}));
        Shown reset = shownBy(viewer.client, "/Single2DView");
        EXPECT_EQ(start.slice, reset.slice);
        EXPECT_EQ(start.windowWidth, reset.windowWidth);
        EXPECT_EQ(start.windowCenter, reset.windowCenter);
        EXPECT_EQ(1, reset.zoom);
        EXPECT_EQ(0, reset.panX);
        EXPECT_EQ(start.instance, reset.instance);
    }
    // Positions that are no numbers count as 0: the view keeps a pan it can draw.
    ASSERT_EQ(200, viewer.client.post({input("MouseDown", 100, 100, 1, 1),
                                       command("InputEvent", element("EventType", "MouseMove") +
                                                                 element("Path", "/Single2DView") + element("X", "inf") +
                                                                 element("Y", "nan") + element("Buttons", "1") +
                                                                 element("Modifiers", "1")),
                                       input("MouseUp", 100, 100, 0, 1)}));
    Shown wild = shownBy(viewer.client, "/Single2DView");
    // The drag began at (100, 100) and its end counts as (0, 0), so the pan is 0 - 100 = -100 in
    // both directions.
    EXPECT_EQ(-100, wild.panX);
    EXPECT_EQ(-100, wild.panY);
    ASSERT_EQ(200, viewer.client.post({resetKey("/Single2DView")}));

    // Other keys and a key release change nothing.
    ASSERT_EQ(200, viewer.client.post(drag("/Single2DView", 1, 0, 0, 40)));
    int moved = shownBy(viewer.client, "/Single2DView").slice;
    for (const char* key : {"46", "304"}) {
        ASSERT_EQ(200, viewer.client.post({command("InputEvent", element("EventType", "KeyDown") +
                                                                     element("Path", "/Single2DView") +
                                                                     element("KeyCode", key) + element("Modifiers", "1"))}));
    }
    // The right key, but released and not pressed: the reset belongs to KeyDown.
    ASSERT_EQ(200, viewer.client.post({command("InputEvent", element("EventType", "KeyUp") +
                                                                 element("Path", "/Single2DView") +
                                                                 element("KeyCode", "36") + element("Modifiers", "0"))}));
    EXPECT_EQ(moved, shownBy(viewer.client, "/Single2DView").slice);
}

TEST(ReferenceServerViewer, GesturesArriveInteractiveAndEndAtFullQuality) {
    ViewerClient viewer({"--frame-window", "0"});
    // The two qualities get different formats, JPEG for the interactive and PNG for the full one,
    // so the Content-Type alone tells at which quality a picture was drawn.
    const std::string formats =
        "<EncoderConfiguration><InteractiveFormat><MimeType>image/jpeg</MimeType><QualityIsSet>true</QualityIsSet>"
        "<Quality>30</Quality><Parameters/></InteractiveFormat><FullQualityFormat><MimeType>image/png</MimeType>"
        "<QualityIsSet>false</QualityIsSet><Quality>90</Quality><Parameters/></FullQualityFormat>"
        "</EncoderConfiguration>";
    ASSERT_EQ(200, viewer.client.post({command("ConnectView", element("Path", "/Single2DView") + formats),
                                       command("ResizeView", element("Path", "/Single2DView") +
                                                                 element("Width", "64") + element("Height", "64"))}));
    auto first = viewer.stream->waitForDescription("/Single2DView");
    ASSERT_TRUE(first);
    EXPECT_EQ("image/png", first->header("Content-Type"));
    // Posts the commands and gives the format of the next picture of the view. Each row takes one
    // picture from the stream, so that its successor finds its own. "none" stands for a picture
    // that did not come and matches no expected format.
    auto typeOfNextPicture = [&](const std::vector<std::string>& commands) {
        EXPECT_EQ(200, viewer.client.post(commands));
        auto picture = viewer.stream->waitForDescription("/Single2DView");
        return picture ? picture->header("Content-Type") : "none";
    };
    // The rows build on each other: the zero step ends the pinch of the first row, and the button
    // up ends the drag of the third. Single steps such as the wheel and the reset have no end to
    // wait for and must come at full quality at once.
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        const char* type;
    } cases[] = {
        {"a zoom step while the pinch goes on", {zoom("/Single2DView", 32, 32, 2, true)}, "image/jpeg"},
        {"the zero step at its end", {zoom("/Single2DView", 32, 32, 0, false)}, "image/png"},
        {"a window drag's move", {input("MouseDown", 10, 10, 2), input("MouseMove", 20, 20, 2)}, "image/jpeg"},
        {"its button up", {input("MouseUp", 20, 20, 0)}, "image/png"},
        {"a wheel step", {command("InputEvent", element("EventType", "MouseWheel") + element("Path", "/Single2DView") +
                                                    element("Delta", "1"))},
         "image/png"},
        {"the reset", {resetKey("/Single2DView")}, "image/png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type, typeOfNextPicture(c.commands));
    }
}

TEST(ReferenceServerViewer, EveryKindOfViewStartsBlackAndOnlyTheThreeDimensionalOneIgnoresTheSliceDrag) {
    ViewerClient viewer({"--frame-window", "0"});
    // Going through both layouts creates the panes and the 3D view. The views stay listed after
    // the layout has moved on, so all three can be connected although the last layout shows one of
    // them.
    ASSERT_EQ(200, viewer.client.post({command("ChangeLayout", element("RequestedLayoutName", "MipMpr"))}));
    ASSERT_EQ(200, viewer.client.post({command("ChangeLayout", element("RequestedLayoutName", "3d 1x1"))}));
    struct Case {
        std::string path;
        bool scrolls;
    } cases[] = {{"/Single2DView", true}, {"/Single3DView", false}, {"/MipMprView/Ortho1Pane", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(200, viewer.client.post({command("ConnectView", element("Path", c.path)),
                                           command("ResizeView", element("Path", c.path) + element("Width", "64") +
                                                                     element("Height", "64"))}));
        auto picture = viewer.stream->waitForDescription(c.path);
        ASSERT_TRUE(picture);
        int brightest = 0;
        // Every fourth pixel in both directions is enough for a picture that should be black
        // throughout, and keeps the number of decodings at 16 * 16 = 256. The limit of 8 leaves
        // room for what JPEG compression adds.
        for (int y = 0; y < 64; y += 4)
            for (int x = 0; x < 64; x += 4) brightest = std::max(brightest, greyAt(picture->data, x, y));
        EXPECT_LT(brightest, 8) << "nothing selected: a black picture";
        int before = shownBy(viewer.client, c.path).slice;
        ASSERT_EQ(200, viewer.client.post(drag(c.path, 1, 0, 0, 40)));
        // The drag of 40 pixels is worth 40 / 4 = 10 slices, and it counts although no stack is
        // selected. In the 3D view the same drag turns the view and must leave the slice alone.
        EXPECT_EQ(before + (c.scrolls ? 10 : 0), shownBy(viewer.client, c.path).slice);
    }
}

TEST(ReferenceServerViewer, ScriptedProgressStepsTheNextLoad) {
    // What a query leaves out is filled in: "progress=7" gets an end of 100, and "progressEnd=0" a
    // progress of 0. An end of 0 is passed on as it is, so a client can be shown a progress
    // without a range.
    struct Case {
        std::string query;
        std::string progress, end;
    } cases[] = {{"progress=25&progressEnd=100", "25", "100"}, {"progressEnd=0", "0", "0"}, {"progress=7", "7", "100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        ViewerClient viewer;
        ASSERT_EQ(200, viewer.control(c.query));
        std::string guid = newGuid(1);
        ASSERT_EQ(200, viewer.client.post({command("LoadData", element("SeriesInstanceUID", kLungSeries) +
                                                                   element("TaskGuid", guid))}));
        auto scripts = viewer.followTask(guid);
        const std::string data = "//Diff[Path='/TaskData/GUID-" + guid;
        std::vector<std::string> states;
        for (const std::string& script : scripts) {
            // Scripts about other things, such as the study manager, have no state of this task
            // and are passed over.
            if (xpathCount(script, data + "/State/']") == 0) continue;
            std::string state = xpathText(script, data + "/State/']/Value");
            states.push_back(state);
            EXPECT_EQ(1, xpathCount(script, data + "/Message/']/Value[normalize-space()]")) << state << " has a message";
            if (state == "FiniteProgress") {
                EXPECT_EQ(c.progress, xpathText(script, data + "/Progress/']/Value"));
                EXPECT_EQ(c.end, xpathText(script, data + "/ProgressEnd/']/Value"));
            }
        }
        // A scripted load goes back to IndefiniteProgress after the finite part, which a plain
        // load does not do.
        EXPECT_EQ((std::vector<std::string>{"IndefiniteProgress", "FiniteProgress", "IndefiniteProgress", "Finished"}),
                  states);
        EXPECT_EQ("Complete", xpathText(scripts.back(), data + "/Result/']/Value"));
        // The script was for that load only.
        std::string next = newGuid(2);
        ASSERT_EQ(200, viewer.client.post({command("LoadData", element("SeriesInstanceUID", kAxialSeries) +
                                                                   element("TaskGuid", next))}));
        int finite = 0;
        for (const std::string& script : viewer.followTask(next)) {
            // The comparison counts as 0 or 1, so the sum is the number of scripts with a finite
            // progress. One such script and no change of ProgressEnd show that the second load
            // runs as if nothing had been scripted.
            finite += xpathText(script, "//Diff[Path='/TaskData/GUID-" + next + "/State/']/Value") == "FiniteProgress";
            EXPECT_EQ(0, xpathCount(script, "//Diff[Path='/TaskData/GUID-" + next + "/ProgressEnd/']"));
        }
        EXPECT_EQ(1, finite);
    }
    ViewerClient viewer;
    // A negative number, a word, a number with something behind it, and a text that a number
    // parser may accept without its being usable as a progress: all four must be refused.
    for (const char* bad : {"progress=-1", "progressEnd=lots", "progress=5x", "progress=nan"}) {
        EXPECT_EQ(400, viewer.control(bad)) << bad;
    }
}

// A button-1 drag turns the 3D view (x about the vertical axis, y about the horizontal one, half a degree per
// pixel); "SetMPRTrackedView" sets the pane whose orientation the thick slab projects in. /_control/sessions lists
// both for each view.
TEST(ReferenceServerViewer, TheThreeDimensionalViewTurnsAndTheThickSlabFollowsTheTrackedPane) {
    ViewerClient viewer({"--frame-window", "0"});
    // Both layouts are needed before the views can be connected: the first creates the thick slab
    // and its panes, the second the 3D view.
    ASSERT_EQ(200, viewer.client.post({command("ChangeLayout", element("RequestedLayoutName", "MipMpr"))}));
    ASSERT_EQ(200, viewer.client.post({command("ChangeLayout", element("RequestedLayoutName", "3d 1x1"))}));
    auto attribute = [&](const std::string& path, const std::string& name) {
        auto answer = viewer.client.http().Get("/_control/sessions");
        return xpathText(answer ? answer->body : "", "//session/view[@name='" + path + "']/@" + name);
    };
    for (const std::string path : {"/Single3DView", "/MipMprView/ThickSlabPane"})
        ASSERT_EQ(200, viewer.client.post({command("ConnectView", element("Path", path)),
                                           command("ResizeView", element("Path", path) + element("Width", "64") +
                                                                     element("Height", "64"))}));
    ASSERT_EQ(200, viewer.client.post(drag("/Single3DView", 1, 0, 40, -20)));
    // Half a degree per pixel: 40 pixels across turn the view by 20 degrees about the vertical
    // axis, and 20 pixels up by -10 about the horizontal one. The attributes are compared as
    // numbers, so their printed form does not matter.
    EXPECT_EQ(std::stod(attribute("/Single3DView", "rotationY")), 20);
    EXPECT_EQ(std::stod(attribute("/Single3DView", "rotationX")), -10);
    // Before any command the thick slab follows the acquisition pane. The loop then names the
    // other two in turn, and the slab must take over each.
    EXPECT_EQ(attribute("/MipMprView/ThickSlabPane", "trackedPane"), "/MipMprView/AcquisitionPane");
    for (const std::string pane : {"/MipMprView/Ortho1Pane", "/MipMprView/Ortho2Pane"}) {
        ASSERT_EQ(200, viewer.client.post({command("SetMPRTrackedView", element("Path", pane))}));
        EXPECT_EQ(attribute("/MipMprView/ThickSlabPane", "trackedPane"), pane);
    }
    // A stack swipe's record: the view shows none yet.
    EXPECT_EQ(attribute("/Single3DView", "selectedStack"), "");
}

TEST(ReferenceServerViewer, HeldStacksStayOutOfTheStudyManagerUntilReleased) {
    ViewerClient viewer;
    const std::string volumes = "//StudyManager//Series[Uid='" + kAxialSeries + "']/VolumeList/Volume";
    EXPECT_EQ(404, viewer.control("holdStacks=" + kRoot + ".9.9")) << "a series the catalogue does not have";
    // The hold is set before the load, so the series is listed from the start without its stacks.
    ASSERT_EQ(200, viewer.control("holdStacks=" + kAxialSeries));

    // The load finishes and lists the series, without its stacks; they cannot be selected yet.
    std::string finished = viewer.load(kAxialSeries, newGuid(1));
    EXPECT_EQ("Complete", xpathText(finished, "//Diff[Path='/TaskData/GUID-" + newGuid(1) + "/Result/']/Value"));
    EXPECT_EQ(1, xpathCount(viewer.state(), "//StudyManager//Series[Uid='" + kAxialSeries + "']"));
    EXPECT_EQ(0, xpathCount(viewer.state(), volumes));
    EXPECT_EQ("Ready", xpathText(viewer.state(), "/ApplicationState/AppStatus"));
    // A stack that is held back counts as not loaded, so selecting it ends in a failed task
    // although the load itself was complete.
    std::string guid = newGuid(2);
    ASSERT_EQ(200, viewer.client.post({command("SelectData", element("VolumeName", "Stack_" + kAxialSeries + "_1") +
                                                                 element("CellGuid", viewer.cellGuid()) +
                                                                 element("TaskGuid", guid))}));
    auto scripts = viewer.followTask(guid);
    ASSERT_FALSE(scripts.empty());
    EXPECT_EQ("Failed", xpathText(scripts.back(), "//Diff[Path='/TaskData/GUID-" + guid + "/Result/']/Value"));

    // Released: both stacks arrive in one change of the list, which a client's study manager follows.
    auto listed = [&](const std::string& what) {
        auto part = viewer.stream->waitFor(
            [](const StreamPart& p) { return isDiff(p) && p.data.find("PatientListChangedAndDataLoadComplete") != std::string::npos; });
        EXPECT_TRUE(part) << what;
        return part ? xpathCount(part->data, "//Volume") : -1;
    };
    ASSERT_EQ(200, viewer.control("releaseStacks=" + kAxialSeries));
    EXPECT_EQ(2, listed("the release"));
    EXPECT_EQ(std::vector<std::string>({"Stack_" + kAxialSeries + "_1", "Stack_" + kAxialSeries + "_2"}),
              xpathTexts(viewer.state(), volumes + "/Name"));

    // Holding a listed series takes its stacks out at once; releasing twice changes nothing more.
    ASSERT_EQ(200, viewer.control("holdStacks=" + kAxialSeries));
    EXPECT_EQ(0, listed("the second hold"));
    ASSERT_EQ(200, viewer.control("releaseStacks=" + kAxialSeries));
    EXPECT_EQ(2, listed("the second release"));
    // Releasing what is not held is no error: the answer still names the series as loaded, and the
    // two stacks are listed once and not twice.
    auto again = viewer.client.http().Post(("/_control/viewer?releaseStacks=" + kAxialSeries).c_str(), "", "text/plain");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, "<released series=\"" + kAxialSeries + "\" loaded=\"true\"/>");
    EXPECT_EQ(2, xpathCount(viewer.state(), volumes));
}

TEST(ReferenceServerViewer, TheLowerStackOfTheTwoDrawsThickSlabs) {
    ViewerClient viewer({"--frame-window", "0"});
    ASSERT_EQ(200, viewer.client.post({command("ConnectView", element("Path", "/Single2DView")),
                                       command("ResizeView", element("Path", "/Single2DView") +
                                                                 element("Width", "256") + element("Height", "256"))}));
    // The black picture is taken from the stream before a stack is selected, so the wait for a
    // started picture below cannot be met by it.
    ASSERT_TRUE(viewer.stream->waitForDescription("/Single2DView")) << "the black picture of no stack";
    viewer.load(kAxialSeries, newGuid(1));
    // The grey's spread over a patch of plain soft tissue (the half-width band above the heart): a slice shows the
    // phantom's noise, a slab's brightest voxels hardly vary.
    auto spread = [](const std::string& jpeg) {
        // The buffer has a fixed size, so the picture must be 256 by 256, the size the view was
        // given above. The patch goes from x = 112 to 143 and from y = 64 to 87, which is 32 * 24
        // = 768 pixels.
        std::vector<unsigned char> pixels(256 * 256);
        tjhandle handle = tjInitDecompress();
        const int decoded = tjDecompress2(handle, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(),
                                          pixels.data(), 256, 0, 256, TJPF_GRAY, 0);
        tjDestroy(handle);
        EXPECT_EQ(decoded, 0);
        double sum = 0, squares = 0;
        int n = 0;
        for (int y = 64; y < 88; ++y)
            for (int x = 112; x < 144; ++x) {
                const double grey = pixels[static_cast<size_t>(y) * 256 + x];
                sum += grey;
                squares += grey * grey;
                ++n;
            }
        const double mean = sum / n;
        // Gives the mean and the standard deviation, the latter as the root of the mean square
        // less the squared mean. For a nearly even patch rounding can make that difference
        // slightly negative, and the maximum with 0 keeps the root defined.
        return std::pair{mean, std::sqrt(std::max(0.0, squares / n - mean * mean))};
    };
    std::vector<std::pair<double, double>> measured;
    int n = 10;
    for (const std::string& stack : {"Stack_" + kAxialSeries + "_1", "Stack_" + kAxialSeries + "_2"}) {
        SCOPED_TRACE(stack);
        std::string guid = newGuid(++n);
        ASSERT_EQ(200, viewer.client.post({command("SelectData", element("VolumeName", stack) +
                                                                     element("StartSlice", "0") + element("EndSlice", "64") +
                                                                     element("CellGuid", viewer.cellGuid()) +
                                                                     element("TaskGuid", guid))}));
        viewer.followTask(guid);
        auto picture = viewer.stream->waitFor([](const StreamPart& part) {
            return part.header("Content-Description") == "/Single2DView" &&
                   part.header("Content-Parameters").find("TtfsState=Started") != std::string::npos;
        });
        ASSERT_TRUE(picture);
        measured.push_back(spread(picture->data));
    }
    ASSERT_EQ(measured.size(), 2u);
    // The upper stack is measured first and the lower second. A slab must at least halve the
    // spread, and showing the brightest voxel on each line of sight must also raise the mean, by
    // more than two grey levels.
    EXPECT_LT(measured[1].second, measured[0].second / 2) << "the slab smooths the noise away";
    EXPECT_GT(measured[1].first, measured[0].first + 2) << "and shows the brightest voxels";
}

namespace {

// The picture of the view once the commands are handled: the first at full quality after them.
std::string pictureAfter(ViewerClient& viewer, const std::string& path, const std::vector<std::string>& commands) {
    // Empties the stream of pictures of this view that have already arrived; otherwise one drawn
    // before the commands could be taken for their result. The wait afterwards asks for quality
    // 90, so it passes over the interactive pictures that a drag sends on its way.
    while (viewer.stream->waitForDescription(path, std::chrono::milliseconds(0))) {
    }
    EXPECT_EQ(200, viewer.client.post(commands));
    auto picture = viewer.stream->waitFor([&](const StreamPart& part) {
        return part.header("Content-Description") == path &&
               part.header("Content-Parameters").find("EncodingQuality=90") != std::string::npos;
    });
    EXPECT_TRUE(picture) << path;
    return picture ? picture->data : "";
}

int brightestOf(const std::string& jpeg) {
    // Made for pictures of 64 by 64, the size the test below gives its views. Every second pixel
    // is looked at, which is 32 * 32 = 1024 samples.
    int brightest = 0;
    for (int y = 0; y < 64; y += 2)
        for (int x = 0; x < 64; x += 2) brightest = std::max(brightest, greyAt(jpeg, x, y));
    return brightest;
}

} // namespace

// The views a layout brings beside the 2D ones show the stack the 2D view shows, and their projections follow the
// turn, the slab's thickness and the window.
TEST(ReferenceServerViewer, TheViewsOfANewLayoutShowTheStackOfTheTwoDimensionalView) {
    ViewerClient viewer({"--frame-window", "0"});
    viewer.load(kAxialSeries, newGuid(1));
    const std::string stack = "Stack_" + kAxialSeries + "_1";
    ASSERT_EQ(200, viewer.client.post({command("SelectData", element("VolumeName", stack) +
                                                                 element("CellGuid", viewer.cellGuid()) +
                                                                 element("TaskGuid", newGuid(2)))}));
    viewer.followTask(newGuid(2));
    // The stack is read from what the server lists for the view and needs no connection, so it can
    // be checked before the first picture is asked for.
    auto selectedStack = [&](const std::string& path) {
        auto answer = viewer.client.http().Get("/_control/sessions");
        return xpathText(answer ? answer->body : "", "//session/view[@name='" + path + "']/@selectedStack");
    };
    auto connect = [&](const std::string& path) {
        return pictureAfter(viewer, path,
                            {command("ConnectView", element("Path", path)),
                             command("ResizeView", element("Path", path) + element("Width", "64") +
                                                       element("Height", "64"))});
    };

    ASSERT_EQ(200, viewer.client.post({command("ChangeLayout", element("RequestedLayoutName", "MipMpr"))}));
    // Overwritten in each round. The thick slab's pane must stay last in the list, because after
    // the loop this holds its picture at the first thickness, which is then compared with the
    // thicker slab.
    std::string thin;
    for (const std::string pane : {"/MipMprView/AcquisitionPane", "/MipMprView/Ortho1Pane", "/MipMprView/Ortho2Pane",
                                   "/MipMprView/ThickSlabPane"}) {
        SCOPED_TRACE(pane);
        EXPECT_EQ(stack, selectedStack(pane));
        thin = connect(pane);
        EXPECT_GT(brightestOf(thin), 100) << "a picture, not black";
    }
    const std::string thick = pictureAfter(viewer, "/MipMprView/ThickSlabPane",
                                           {changeState("/MipMprView/Slab/SlabAtThickness", "5")});
    EXPECT_NE(thin, thick) << "a 50 mm slab is not the thinner one";

    ASSERT_EQ(200, viewer.client.post({command("ChangeLayout", element("RequestedLayoutName", "3d 1x1"))}));
    EXPECT_EQ(stack, selectedStack("/Single3DView"));
    const std::string front = connect("/Single3DView");
    EXPECT_GT(brightestOf(front), 100);
    // Each picture is compared with the one before it, so a turn and a window change are seen
    // separately: 60 pixels with button 1 turn the view by 30 degrees, and then button 2 changes
    // the window of the turned view.
    const std::string turned = pictureAfter(viewer, "/Single3DView", drag("/Single3DView", 1, 0, 60, 0));
    EXPECT_NE(front, turned);
    const std::string windowed = pictureAfter(viewer, "/Single3DView", drag("/Single3DView", 2, 0, 100, 0));
    EXPECT_NE(turned, windowed);
    EXPECT_NE(shownBy(viewer.client, "/Single3DView").windowWidth, 400);

    // Back to one 2D cell and on to 3D again: the turned view keeps its turn with the same stack.
    ASSERT_EQ(200, viewer.client.post({command("ChangeLayout", element("RequestedLayoutName", "1x1"))}));
    ASSERT_EQ(200, viewer.client.post({command("ChangeLayout", element("RequestedLayoutName", "3d 1x1"))}));
    auto answer = viewer.client.http().Get("/_control/sessions");
    EXPECT_NE(0, std::stod(xpathText(answer ? answer->body : "", "//session/view[@name='/Single3DView']/@rotationY")));
}

// The overlay draws the study's data at the places "/Metadata" gives for the level, while "/MetadataDisplay" shows
// it; the patient's and the study's identity only while confidential items may be shown.
TEST(ReferenceServerViewer, TheOverlayDrawsTheStudysDataAtEachLevel) {
    ViewerClient viewer({"--frame-window", "0"});
    const std::string view = "/Single2DView";
    viewer.load(kAxialSeries, newGuid(1));
    ASSERT_EQ(200, viewer.client.post({command("SelectData", element("VolumeName", "Stack_" + kAxialSeries + "_1") +
                                                                 element("CellGuid", viewer.cellGuid()) +
                                                                 element("TaskGuid", newGuid(2)))}));
    viewer.followTask(newGuid(2));
    pictureAfter(viewer, view, {command("ConnectView", element("Path", view)),
                                command("ResizeView", element("Path", view) + element("Width", "320") +
                                                          element("Height", "320"))});
    using Lines = std::vector<std::string>;
    // The expected lines for each part of the picture, from top to bottom. The limited level puts
    // its few lines on the right, where the full level has the identity of patient and study; the
    // full level moves the image and series numbers to the left.
    const Lines limited = {"Im: 32/64", "Se: 1", "W: 400 L: 40", "Zoom: 1.00"};
    const Lines identity = {"Reference Hospital", "Acc: ACC1001", "DOE, JANE", "ID: RS1001", "1970-03-15 53Y F",
                            "2024-01-05", "10:15:00"};
    const Lines series = {"Im: 32/64", "Se: 1", "Axial 1.0 mm (upper)", "2024-01-05"};
    const Lines acquisition = {"CT", "256 x 256", "W: 400 L: 40", "Zoom: 1.00"};
    struct Case {
        std::string name;
        std::vector<std::string> commands;
        Lines left, right, bottom;
    } cases[] = {
        {"hidden until the display is on",
         {command("RefreshView", element("Path", view) + element("Width", "320") + element("Height", "320"))},
         {}, {}, {}},
        {"the limited level", {changeState("/MetadataDisplay", "1")}, {}, limited, {}},
        {"the full level", {command("SetMetadataLevel", element("MetadataLevel", "Full"))}, series, identity, acquisition},
        {"confidential items hidden",
         {command("SetConfidentialMetadataVisibility", element("Visible", "0"))}, series, {}, acquisition},
        {"the window follows a drag",
         [&] {
             auto commands = drag(view, 2, 0, 50, 10);
             commands.insert(commands.begin(), command("SetConfidentialMetadataVisibility", element("Visible", "1")));
             return commands;
         }(),
         series, identity, {"CT", "256 x 256", "W: 500 L: 20", "Zoom: 1.00"}},
        {"off", {command("SetMetadataLevel", element("MetadataLevel", "Off"))}, {}, {}, {}},
        {"hidden again", {command("SetMetadataLevel", element("MetadataLevel", "Full")), changeState("/MetadataDisplay", "0")}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GreyPicture picture = decodeGrey(pictureAfter(viewer, view, c.commands));
        EXPECT_EQ(c.left, textLines(picture, 'l'));
        EXPECT_EQ(c.right, textLines(picture, 'r'));
        EXPECT_EQ(c.bottom, textLines(picture, 'b'));
    }
}

namespace {

// Selects the stack into the viewer's cell and waits for its task to complete.
void selectStack(ViewerClient& viewer, const std::string& stack, const std::string& taskGuid) {
    // The fatal checks leave just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // end the test as well. The guid must not have been used in this session yet.
    ASSERT_EQ(200, viewer.client.post({command("SelectData", element("VolumeName", stack) +
                                                                 element("CellGuid", viewer.cellGuid()) +
                                                                 element("TaskGuid", taskGuid))}));
    const auto selected = viewer.followTask(taskGuid);
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ("Complete", xpathText(selected.back(), "//Diff[Path='/TaskData/GUID-" + taskGuid + "/Result/']/Value"));
}

// After the commands, the view's overlay starts with these lines and the view shows that instance.
struct SliceShown {
    std::vector<std::string> commands;
    std::vector<std::string> lines;
    std::string instance;
};

// The length of the array is taken from the argument, so the steps can be written as a plain array
// without a count.
template <std::size_t N>
void expectSlicesShown(ViewerClient& viewer, const std::string& view, const SliceShown (&steps)[N]) {
    for (const SliceShown& step : steps) {
        SCOPED_TRACE(step.instance);
        auto lines = textLines(decodeGrey(pictureAfter(viewer, view, step.commands)), 'l');
        // Cuts the lines down to three but does not fill them up, so a picture with fewer lines
        // fails in the comparison.
        lines.resize(std::min<size_t>(lines.size(), 3));
        EXPECT_EQ(step.lines, lines);
        // The instance is read for the view of the first cell, so `view` has to be that cell's
        // view. Picture and state are compared in the same step, since the text drawn and the
        // instance reported must agree.
        EXPECT_EQ(step.instance, xpathText(viewer.state(), "//ViewList/GUID-" + viewer.viewGuid() + "/CurrentSopInstanceUid"));
    }
}

} // namespace

// "All Images": a study's whole stack loads as a series of its own and shows every image series of the study in
// turn, each slice with its own series' description, number and instance.
TEST(ReferenceServerViewer, AStudysWholeStackShowsEveryImageSeriesInTurn) {
    ViewerClient viewer({"--frame-window", "0"});
    const std::string view = "/Single2DView";
    // The whole stack has no identifier of its own in the study; it is asked for with the study's
    // identifier and ".studystack" behind it, and is then listed and selected like any series.
    const std::string whole = kChestStudy + ".studystack";
    const std::string finished = viewer.load(whole, newGuid(1));
    EXPECT_EQ("Complete", xpathText(finished, "//Diff[Path='/TaskData/GUID-" + newGuid(1) + "/Result/']/Value"));
    const std::string listed = "//StudyManager//Series[Uid='" + whole + "']";
    EXPECT_EQ("All Images", xpathText(viewer.state(), listed + "/Description"));
    EXPECT_EQ("Stack_" + whole + "_1", xpathText(viewer.state(), listed + "/VolumeList/Volume/Name"));
    EXPECT_EQ("256", xpathText(viewer.state(), listed + "/VolumeList/Volume/Depth")) << "two image series of 128";

    pictureAfter(viewer, view, {command("ConnectView", element("Path", view)),
                                command("ResizeView", element("Path", view) + element("Width", "256") +
                                                          element("Height", "256")),
                                changeState("/MetadataDisplay", "1"),
                                command("SetMetadataLevel", element("MetadataLevel", "Full"))});
    ASSERT_NO_FATAL_FAILURE(selectStack(viewer, "Stack_" + whole + "_1", newGuid(2)));
    const std::string wheel = command("InputEvent", element("EventType", "MouseWheel") + element("Path", view) +
                                                        element("Delta", "1"));
    // The stack opens at its middle slice, 255 / 2 = 127, which is image 128 and the last one of
    // the axial series. One step of the wheel crosses to image 129, the first of the lung series.
    // Image numbers go on counting through the stack, while series number, description and
    // instance change to those of the next series.
    const SliceShown steps[] = {
        {{command("RefreshView", element("Path", view) + element("Width", "256") + element("Height", "256"))},
         {"Im: 128/256", "Se: 1", "Axial 1.0 mm"}, kAxialSeries + ".128"},
        {{wheel}, {"Im: 129/256", "Se: 2", "Lung window"}, kLungSeries + ".1"},
    };
    expectSlicesShown(viewer, view, steps);

    // Another study's whole stack is no series the server knows; its message names no identifier.
    const std::string unknown = viewer.load(kRoot + ".1.999.studystack", newGuid(3));
    EXPECT_EQ("The series could not be loaded",
              xpathText(unknown, "//Diff[Path='/TaskData/GUID-" + newGuid(3) + "/Message/']/Value"));
}

// A key-object series loads as a stack of the images it selects, in its order, each slice shown as its own series'
// instance (a link that names only the study opens it first, as the browser lists it first).
TEST(ReferenceServerViewer, AKeyObjectSeriesShowsTheImagesItSelects) {
    ViewerClient viewer({"--frame-window", "0"});
    const std::string view = "/Single2DView";
    const std::string finished = viewer.load(kKeyImagesSeries, newGuid(1));
    EXPECT_EQ("Complete", xpathText(finished, "//Diff[Path='/TaskData/GUID-" + newGuid(1) + "/Result/']/Value"));
    const std::string listed = "//StudyManager//Series[Uid='" + kKeyImagesSeries + "']";
    EXPECT_EQ("Stack_" + kKeyImagesSeries + "_1", xpathText(viewer.state(), listed + "/VolumeList/Volume/Name"));
    // The depth is the number of selected images, not that of the series they come from.
    EXPECT_EQ("3", xpathText(viewer.state(), listed + "/VolumeList/Volume/Depth"));

    pictureAfter(viewer, view, {command("ConnectView", element("Path", view)),
                                command("ResizeView", element("Path", view) + element("Width", "256") +
                                                          element("Height", "256")),
                                changeState("/MetadataDisplay", "1"),
                                command("SetMetadataLevel", element("MetadataLevel", "Full"))});
    ASSERT_NO_FATAL_FAILURE(selectStack(viewer, "Stack_" + kKeyImagesSeries + "_1", newGuid(2)));
    const std::string wheel = command("InputEvent", element("EventType", "MouseWheel") + element("Path", view) +
                                                        element("Delta", "1"));
    const std::string back = command("InputEvent", element("EventType", "MouseWheel") + element("Path", view) +
                                                       element("Delta", "-1"));
    // Three slices open at 2 / 2 = 1, which is the second image, instance 64 of the axial series.
    // One step on leads to the third, from the lung series, and two steps back to the first. The
    // image number counts within the selection, while series number, description and instance come
    // from the series the image belongs to.
    const SliceShown steps[] = {
        {{command("RefreshView", element("Path", view) + element("Width", "256") + element("Height", "256"))},
         {"Im: 2/3", "Se: 1", "Axial 1.0 mm"}, kAxialSeries + ".64"},
        {{wheel}, {"Im: 3/3", "Se: 2", "Lung window"}, kLungSeries + ".80"},
        {{back, back}, {"Im: 1/3", "Se: 1", "Axial 1.0 mm"}, kAxialSeries + ".40"},
    };
    expectSlicesShown(viewer, view, steps);
}
