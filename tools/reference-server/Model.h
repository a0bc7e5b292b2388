#pragma once

#include "Cine.h"
#include "Measuring.h"
#include "Outbox.h"
#include "Overlay.h"
#include "Rendering.h"
#include "VolumeRendering.h"
#include "Xml.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace refserver {

using Clock = std::chrono::steady_clock;

// What a test can script for the answers of acquisition: redirects, failures, slow answers and where the
// location is written. Read from the query of the application address or queued through /_control/acquire.
struct AcquisitionScript {
    enum class LocationIn { HeaderAndBody, Header, Body, Nowhere };

    int redirects = 0;          // answer this many redirects (to the same address) before the session
    int failStatus = 0;         // answer the application address with this status instead
    std::string failBody;       // ... and this body
    int delayMs = 0;            // wait before answering the application address
    LocationIn locationIn = LocationIn::HeaderAndBody;
    int confirmFailStatus = 0;  // answer the confirmation of the session location with this status
    std::string confirmFailBody;
    int confirmDelayMs = 0;
    int redirectStatus = 0;     // the redirects are HTTP redirects with this status (301, 302, 303, 307, 308)
    std::string redirectHost;   // the redirects name this host (another origin of this server) instead
    int locationPadding = 0;    // the redirects' locations carry this many more characters in their query
    int deleteDelayMs = 0;      // the answer to a DELETE of the session's connections waits this long
};

// One request the acquisition routes received, for the tests to read back.
struct AcquisitionRecord {
    std::string method;
    std::string route; // "application" or "confirmation"
    std::string host;  // the Host header
    bool authorized = false; // it carried an "Authorization" header
    size_t bodyLength = 0;
};

// One client's interest in one view: the picture size it asked for and the formats it wants.
struct ViewSubscription {
    int width = 0;
    int height = 0;
    EncoderFormat interactive{"image/jpeg", 50}; // while a drag is going on
    EncoderFormat fullQuality{"image/jpeg", 90};
    bool dirty = false;           // a new picture is due
    bool interactiveNext = false; // ... and it may be of interactive quality
    bool firstFrame = true;
};

// A view of a session, shared by its clients: what it shows and the drag in progress.
struct SessionView {
    ViewState state;
    ViewState shown; // the imaging viewer: what the view showed when its content was chosen (a reset goes back)
    int dragButtons = 0;
    int dragModifiers = 0;
    double dragX = 0;
    double dragY = 0;
    ViewState dragStart;
    ViewMeasurements measurements; // the imaging viewer's measure mode (Measuring.cpp)
};

// One client's connection to a session: its own number (the last segment of the session address), its
// response channel and its flow-control position.
struct Connection {
    int number = 0;
    std::string user;
    bool confirmed = false;
    bool connected = false; // "ConnectSession" handled: the client has the state and gets every change
    std::shared_ptr<Outbox> outbox = std::make_shared<Outbox>();
    uint64_t sequenceSent = 0;
    std::string sequenceAcknowledged;
    std::map<std::string, std::string> connectParameters;
    std::map<std::string, ViewSubscription> views;
    int framesPending = 0; // pictures being rendered for this connection
    std::string lastRendered; // the view whose picture was asked for last: the next turn starts after it
    std::string origin;    // "http://HOST" as the client's last command request named this server
    bool removalDue = false; // marked removed in a viewer session: its end is on the viewer clock
};

// What a test scripted for the next task of the imaging viewer (/_control/viewer).
struct ViewerTaskScript {
    std::string result = "Complete";           // the result the task finishes with
    std::string message;                       // its "Message" (empty: the server's own)
    std::string extendedResult;                // its "ExtendedResult"
    int stepMs = -1;                           // the time between the task's steps (-1: the default)
    bool unfinished = false;                   // the task leaves the list without finishing
    std::optional<double> progress;            // a finite step to this "Progress" between two indefinite ones
    std::optional<double> progressEnd;         // ... of this "ProgressEnd" (default 100)
};

// One task of the imaging viewer, listed in "/TaskList" with its data at "/TaskData/GUID-<guid>".
struct ViewerTask {
    std::string guid;
    std::string type;          // "LoadData", "SelectData", "UnLoadData", or "ServerTask" for one no client started
    std::string name;
    std::string message;
    std::string viewGuid;      // the view the task concerns
    std::string subject;       // what it works on: a series UID, a stack name or a study UID
    std::string failure;       // the server's own reason to fail it (an unknown series, stack or study)
    int firstSlice = 0;        // a select: the stack's slices to show
    int lastSlice = 0;
    ViewerTaskScript script;
    std::string state = "NotStarted";
    std::string result = "Incomplete";
    std::string extendedResult;
    double progress = 0;
    bool finished = false;
};

// The imaging viewer application's side of a session (--viewer).
struct ViewerSession {
    bool enabled = false;
    bool reifiedLayouts = false;   // the protocol at creation was 2.4 or later: cells have identifiers
    bool imageStacks = false;      // ... 3.0 or later: a view's stack is its "SelectedImageStack"
    std::optional<ViewerTaskScript> nextTask;
    std::map<std::string, ViewerTask> tasks;   // by guid
    std::vector<std::string> loadedSeries;     // series UIDs, in load order
    std::set<std::string> heldStacks;          // series UIDs whose stacks "/StudyManager" leaves out for now
    std::map<std::string, std::string> stackOfView; // view guid -> the stack it shows
    std::string trackedPane = "/MipMprView/AcquisitionPane"; // "SetMPRTrackedView": the thick slab's orientation
    std::map<std::string, std::string> viewGuids;   // view name -> guid; a view once listed stays listed
    std::string layoutName;
    std::vector<std::string> cellViews;             // the view names of the layout's cells, in order
    uint64_t changes = 0;                      // counts the texts of the "...Changed..." paths
    double lastJoinTime = 0;                   // the participants' "jointime", seconds, rising
    std::string nextCollaborationStart;        // "noShareUrl" or "noSharePath": the next start's scripted answer
    bool confidentialVisible = true;           // "SetConfidentialMetadataVisibility": the overlay's patient items
    std::optional<std::string> metadataLevel;  // "SetMetadataLevel": the overlay's places (else "/Metadata"'s)
};

// One running server-side application, shared by the clients connected to it.
struct Session {
    std::string key;
    std::string application;
    std::string prefix; // the path before "/zentile", kept for the addresses handed out
    std::string boundary;
    xml::Doc state;     // root element "ApplicationState"
    std::map<std::string, std::string> storage;
    std::map<int, std::shared_ptr<Connection>> connections;
    std::optional<int> owner;
    AcquisitionScript script;
    uint64_t createdOrder = 0;
    std::map<std::string, SessionView> views;
    std::map<std::string, CineList> cineLists; // by cine identifier
    ViewerSession viewer;
    std::string collaborationShare; // the share of the running collaboration ("StartCollaboration"), if any
};

// A step of a viewer task that is due at a time (the viewer's clock runs them, Viewer.cpp).
struct ViewerStep {
    std::string sessionKey;
    std::string taskGuid;
    int stage = 0;
    int endConnection = 0; // not a task's step: the end of a removed participant's connection
};

// One picture to render outside the server's lock.
struct RenderJob {
    std::shared_ptr<Connection> connection;
    std::string sessionKey;
    std::string viewName;
    ViewState state;
    VolumeProjection projection;
    int width = 0;
    int height = 0;
    EncoderFormat format;
    bool firstFrame = false;
    ViewMeasurements measurements; // drawn over the picture
    std::vector<OverlayText> overlay; // the metadata drawn over the picture
};

// A share address of a session; the password is kept only as a salted digest.
struct Share {
    std::string id; // 36 lower-case characters
    std::string sessionKey;
    std::string createdBy;
    std::string salt;
    std::optional<std::string> passwordDigest;
    std::optional<Clock::time_point> expires;

    bool hasExpired(Clock::time_point now = Clock::now()) const { return expires && *expires < now; }
};

// Proof that a share's password was given: the resolution answers a join address carrying it.
struct JoinTicket {
    std::string shareId;
    Clock::time_point expires;
};

// One command batch as it arrived, for the tests to read back.
struct BatchRecord {
    uint64_t index = 0;
    std::string sessionKey;
    int connection = 0;
    std::string commandsXml;
};

} // namespace refserver
