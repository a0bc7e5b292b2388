// The kinds of request the operation service runs, each registered by the area that builds its operation. An area
// that brings new kinds adds its registration call here; the service itself stays as it is.
#include "Operations/LoadAVConfigurationOperation.h"
#include "Operations/LoadAVInfoOperation.h"
#include "Operations/LoadImageExchangeConfigurationOperation.h"
#include "Operations/LoadIndicationsForUseOperation.h"
#include "Operations/LoadImageExchangeUrlOperation.h"
#include "Operations/OrvixKeyObjectOperationKind.h"
#include "Operations/OrvixListOperationKinds.h"
#include "Operations/OrvixOperationService.h"
#include "Operations/OrvixPostReportJSONOperation.h"
#include "Operations/OrvixSearchConfigurationOperationKinds.h"
#include "Operations/OrvixSessionOperationKinds.h"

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
