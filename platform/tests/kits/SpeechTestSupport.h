#pragma once
// What the speech kit's tests share: a session delegate that records its reports, and a pass of the main loop
// that lets posted reports arrive.
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/kits/SpeechSession.h"

namespace testsupport {

class RecordingSpeechDelegate : public kits::SpeechSessionDelegate {
public:
    void sessionDidStartRecording() override { reports.push_back("started"); }
    void sessionDidStopRecording() override { reports.push_back("stopped"); }
    std::vector<std::string> reports;
};

// Runs what is posted to the main loop so far.
inline void settleSpeechReports() {
    bool drained = false;
    base::RunLoop::main().post([&] { drained = true; });
    base::RunLoop::main().runUntil([&] { return drained; }, 60.0);
}

}  // namespace testsupport
