#pragma once

namespace orvix {
// The dictation workflow behind the floating controls' four buttons (the report form implements it); all
// required.
class DictationWorkflowDelegate {
public:
    virtual ~DictationWorkflowDelegate() = default;
    virtual void startOrEndDictationSession() = 0;
    virtual void pauseOrResumeDictationSession() = 0;
    virtual void showReportView() = 0;
    virtual void closeDictationControls() = 0;
};

}  // namespace orvix
