// The kinds of request the operation service runs, each registered by the area that builds its operation. An area
// that brings new kinds adds its registration call here; the service itself stays as it is.
#include "Orvix/Operations/LoadAVConfigurationOperation.h"
#include "Orvix/Operations/LoadAVInfoOperation.h"
#include "Orvix/Operations/LoadImageExchangeConfigurationOperation.h"
#include "Orvix/Operations/LoadIndicationsForUseOperation.h"
#include "Orvix/Operations/LoadImageExchangeUrlOperation.h"
#include "Orvix/Operations/OrvixKeyObjectOperationKind.h"
#include "Orvix/Operations/OrvixListOperationKinds.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Operations/OrvixPostReportJSONOperation.h"
#include "Orvix/Operations/OrvixSearchConfigurationOperationKinds.h"
#include "Orvix/Operations/OrvixSessionOperationKinds.h"

namespace orvix {

void OrvixOperationService::registerBuiltInKinds() {
    registerSessionOperationKinds();
    registerListOperationKinds();
    registerSearchConfigurationOperationKinds();
    registerKeyObjectOperationKind();
    registerImageExchangeConfigurationOperationKind();
    registerPostReportJSONOperationKind();
    registerIndicationsForUseOperationKind();
    registerImageExchangeUrlOperationKind();
    registerAVConfigurationOperationKind();
    registerAVInfoOperationKind();
}

}  // namespace orvix
