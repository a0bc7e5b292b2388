#pragma once
// A report post's time limit shortened while the object lives (tests of a server that never answers), and put back
// when it goes, whatever the test's assertions did.
#include "Orvix/Operations/OrvixPostReportJSONOperation.h"

namespace orvixtest {

class ScopedReportTimeout {
public:
    explicit ScopedReportTimeout(double seconds) : _before(orvix::OrvixPostReportJSONOperation::timeoutInterval()) {
        orvix::OrvixPostReportJSONOperation::setTimeoutInterval(seconds);
    }
    ~ScopedReportTimeout() { orvix::OrvixPostReportJSONOperation::setTimeoutInterval(_before); }
    ScopedReportTimeout(const ScopedReportTimeout&) = delete;
    ScopedReportTimeout& operator=(const ScopedReportTimeout&) = delete;

private:
    double _before;
};

}  // namespace orvixtest
