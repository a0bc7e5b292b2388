/*
 * Bundles a command's answer with its fault detail by moving both in unchecked, so a null detail
 * stays null and means no fault was reported.
 */
#include "Zentile/Session/ZTCommandResponseEventArgs.h"

#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

std::shared_ptr<ZTCommandResponseEventArgs> ZTCommandResponseEventArgs::create(
    std::shared_ptr<ZTXmlElement> response, std::shared_ptr<ZTExceptionDetail> exceptionDetail) {
    auto args = std::shared_ptr<ZTCommandResponseEventArgs>(new ZTCommandResponseEventArgs());
    args->_response = std::move(response);
    args->_exceptionDetail = std::move(exceptionDetail);
    return args;
}

}  // namespace zentile
