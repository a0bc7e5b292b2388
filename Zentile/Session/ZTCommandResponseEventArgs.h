#pragma once
// What the completion of a queued command receives: the server's answer (its root element, without the
// "response-id" and "response-exception" children) and, when the server reported a fault while running the
// command, the fault's detail.
#include <memory>

#include "Zentile/Session/ZTExceptionDetail.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTXmlElement;

class ZTCommandResponseEventArgs : public base::Object {
public:
    static std::shared_ptr<ZTCommandResponseEventArgs> create(std::shared_ptr<ZTXmlElement> response,
                                                              std::shared_ptr<ZTExceptionDetail> exceptionDetail);

    const std::shared_ptr<ZTXmlElement>& response() const { return _response; }
    void setResponse(std::shared_ptr<ZTXmlElement> response) { _response = std::move(response); }
    const std::shared_ptr<ZTExceptionDetail>& exceptionDetail() const { return _exceptionDetail; }
    void setExceptionDetail(std::shared_ptr<ZTExceptionDetail> detail) { _exceptionDetail = std::move(detail); }

private:
    ZTCommandResponseEventArgs() = default;

    std::shared_ptr<ZTXmlElement> _response;
    std::shared_ptr<ZTExceptionDetail> _exceptionDetail;
};

}  // namespace zentile
