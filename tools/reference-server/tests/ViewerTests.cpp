// The imaging viewer application (--viewer): its state, its tasks and the image stacks it shows.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

using namespace refserver::test;

namespace {

const std::string kRoot = "2.25.31415926535";
const std::string kAxialSeries = kRoot + ".2.1";   // two image stacks
const std::string kLungSeries = kRoot + ".2.2";
const std::string kChestStudy = kRoot + ".1.1";
const std::string kReportSeries = kRoot + ".2.4";  // no pictures

std::string command(const std::string& type, const std::string& parameters = "") {
    return "<__Type>" + type + "</__Type>" + parameters;
}

std::string element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

std::string newGuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-1111-4222-8333-%012x", n, n);
    return text;
}

std::vector<std::string> withViewer(std::vector<std::string> arguments) {
    arguments.push_back("--viewer");
    return arguments;
}

bool isDiff(const StreamPart& part) {
    return part.header("Content-Description") == "DiffScript";
}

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
    explicit ViewerClient(std::vector<std::string> arguments = {})
        : server(withViewer(std::move(arguments))), client(server.port()) {
        client.acquire();
        stream = client.openStream();
        EXPECT_EQ(200, client.post({command("ConnectSession")}));
        auto state = stream->waitForDescription("ApplicationState");
        EXPECT_TRUE(state);
        initial = state ? state->data : "";
    }

    std::string state() {
        auto answer = client.http().Get("/_control/state");
        return answer ? answer->body : "";
    }
    std::string cellGuid() { return xpathText(state(), "/ApplicationState/Layout/ImageCellList/*[1]/CellGuid"); }
    std::string viewGuid() { return xpathText(state(), "/ApplicationState/Layout/ImageCellList/*[1]/ViewGuid"); }
    int control(const std::string& query) {
        auto answer = client.http().Post(("/_control/viewer?" + query).c_str(), "", "text/plain");
        return answer ? answer->status : -1;
    }
    // Waits for the diff script that finishes the task; answers every diff script until then, in order.
    std::vector<std::string> followTask(const std::string& guid) {
        std::vector<std::string> scripts;
        std::string finished = "/TaskData/GUID-" + guid + "/State/";
        for (;;) {
            auto part = stream->waitFor(isDiff);
            if (!part) {
                ADD_FAILURE() << "the task " << guid << " did not finish";
                return scripts;
            }
            bool about = part->data.find(guid) != std::string::npos;
            scripts.push_back(part->data);
            if (about && xpathText(part->data, "//Diff[Path='" + finished + "']/Value") == "Finished") return scripts;
            if (about && xpathCount(part->data, "//Diff[Type='Removed' and Path='/TaskList/GUID-" + guid + "']") > 0) {
                return scripts; // left the list unfinished
            }
        }
    }
    std::string load(const std::string& series, const std::string& guid) {
        EXPECT_EQ(200, client.post({command("LoadData", element("Identifier", "StudyInstanceUID=" + kChestStudy) +
                                                            element("Position", "0") +
                                                            element("SeriesInstanceUID", series) +
                                                            element("CellGuid", cellGuid()) +
                                                            element("TaskGuid", guid))}));
        auto scripts = followTask(guid);
        return scripts.empty() ? "" : scripts.back();
    }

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
    EXPECT_EQ(0, xpathCount(state->data, "//Layout | //ViewList | //StudyManager | //TaskList"));
    EXPECT_EQ("Ready", xpathText(state->data, "//ApplicationState/AppStatus"));
    auto scripted = client.http().Post("/_control/viewer?result=Failed", "", "text/plain");
    ASSERT_TRUE(scripted);
    EXPECT_EQ(409, scripted->status);
}

TEST(ReferenceServerViewer, InitialStateFollowsTheProtocol) {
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
        std::string entry = "//ApplicationState/ViewList/GUID-" + view;
        EXPECT_EQ("2d", xpathText(state, entry + "/Type"));
        EXPECT_EQ("/Single2DView", xpathText(state, entry + "/ViewName"));
        EXPECT_EQ(1, xpathCount(state, entry + "/" + c.selection));
        EXPECT_EQ(30, xpathCount(state, "//ApplicationState/Metadata/Metadatum[Key and Location]"));
        EXPECT_EQ("2", xpathText(state, "//Metadatum[Key='#WINDOWLEVEL']/Location"));
        EXPECT_EQ("0", xpathText(state, "//Metadatum[Key='PatientsName']/Location"));
        EXPECT_EQ(1, xpathCount(state, "//ApplicationState/StudyManager/PatientList[not(*)]"));
        EXPECT_EQ(1, xpathCount(state, "//ApplicationState/TaskList[not(*)]"));
        EXPECT_EQ("12", xpathText(state, "//ApplicationState/MetadataFontSize"));
        EXPECT_EQ("false", xpathText(state, "//ApplicationState/Collaboration/HostSharingImages"));
        EXPECT_EQ(1, xpathCount(state, "//ApplicationState/Zentile/Collaboration/Sessions/*"));
    }
}

TEST(ReferenceServerViewer, LoadStepsTheTaskInSeparateScriptsAndListsTheSeries) {
    ViewerClient viewer;
    std::string guid = newGuid(1);
    std::string view = viewer.viewGuid();
    ASSERT_EQ(200, viewer.client.post({command("LoadData", element("SeriesInstanceUID", kAxialSeries) +
                                                               element("CellGuid", viewer.cellGuid()) +
                                                               element("TaskGuid", guid))}));
    auto scripts = viewer.followTask(guid);
    ASSERT_GE(scripts.size(), 4u);

    // Listed with its data, NotStarted, while the application is loading.
    const std::string& listed = scripts.front();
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
    struct Case {
        const char* name;
        std::string script;       // for /_control/viewer, or empty
        std::string series;
        const char* result;       // empty: leaves the list unfinished
        const char* message;
        const char* extended;
        bool listed;              // the series reaches the study manager
    } cases[] = {
        {"unknown series", "", kRoot + ".2.999", "Failed", "The series 2.25.31415926535.2.999 is not known", "", false},
        {"series without pictures", "", kReportSeries, "Failed", "The series 2.25.31415926535.2.4 has no images", "",
         false},
        {"failed", "result=Failed&message=Out%20of%20memory&stepMs=5", kAxialSeries, "Failed", "Out of memory", "",
         false},
        {"failed in part", "result=Failed&message=Some%20slices&extendedResult=PartlyLoaded", kAxialSeries, "Failed",
         "Some slices", "PartlyLoaded", true},
        {"unfinished", "unfinished=true", kAxialSeries, "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerClient viewer;
        if (!c.script.empty()) {
            ASSERT_EQ(200, viewer.control(c.script));
        }
        std::string guid = newGuid(7);
        ASSERT_EQ(200, viewer.client.post({command("LoadData", element("SeriesInstanceUID", c.series) +
                                                                   element("TaskGuid", guid))}));
        auto scripts = viewer.followTask(guid);
        ASSERT_FALSE(scripts.empty());
        const std::string& last = scripts.back();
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
        EXPECT_EQ("Ready", xpathText(state, "//ApplicationState/AppStatus"));
        EXPECT_EQ(c.listed ? 1 : 0, xpathCount(state, "//StudyManager//Series[Uid='" + kAxialSeries + "']"));
    }
}

TEST(ReferenceServerViewer, ForeignTaskRunsWithoutAClientAndTaskGuidsAreChecked) {
    ViewerClient viewer;
    auto answer = viewer.client.http().Post("/_control/viewer?foreign=true&stepMs=1", "", "text/plain");
    ASSERT_TRUE(answer);
    ASSERT_EQ(200, answer->status);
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
    ASSERT_EQ(200, viewer.client.post({command("ConnectView", element("Path", "/Single2DView")),
                                       command("ResizeView", element("Path", "/Single2DView") +
                                                                 element("Width", "128") + element("Height", "128"))}));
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
        std::string series = c.stack.substr(6, c.stack.size() - 8);
        EXPECT_EQ(series + "." + std::to_string(c.expectedInstance),
                  xpathText(state, entry + "/CurrentSopInstanceUid"));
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
                                                                         element("Delta", std::to_string(120 * delta)))}));
            auto frame = viewer.stream->waitForDescription("/Single2DView");
            ASSERT_TRUE(frame);
            EXPECT_EQ(series + "." + std::to_string(instance),
                      xpathText(viewer.state(), entry + "/CurrentSopInstanceUid"));
        }
    }
    // Each series draws its own variant: as many marks along the top left as its place.
    int width = 0;
    EXPECT_GT(greyAt(pictures[0], 7, 7, &width), 200);
    EXPECT_LT(greyAt(pictures[0], 17, 7), 100) << "one mark for the first series";
    EXPECT_GT(greyAt(pictures[2], 17, 7), 200) << "two for the second";
    EXPECT_NE(pictures[0], pictures[1]);
}

TEST(ReferenceServerViewer, SelectAndUnloadRefuseWhatIsNotLoaded) {
    ViewerClient viewer;
    std::string guid = newGuid(3);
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
    ASSERT_EQ(200, viewer.client.post({command("SelectData", element("VolumeName", "Stack_" + kAxialSeries + "_1") +
                                                                 element("ViewGuid", view) + element("TaskGuid", guid))}));
    viewer.followTask(guid);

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
}
