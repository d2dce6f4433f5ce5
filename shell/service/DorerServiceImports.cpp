/*
 * Builds the import table and the service registry from the same DorerServices.def list, so each
 * service listed there appears in both with the same name, index and version.
 */
#include "DorerServiceImports.h"

#include "CDSYSDorerAdminEvents.h"
#include "CDSYSDorerClientGetEvents.h"
#include "CDSYSDorerClientStoreEvents.h"
#include "CDSYSOnOffEvents.h"

namespace {

// The components that serve the interfaces sit at address (2, import index).
constexpr uint16_t kServiceComponent = 2;

}  // namespace

std::vector<SQFPIQImportEntry> dorerServiceImports() {
    return {
#define DORER_SERVICE(I)                                                                            \
    {I::kImportName, I::kImportIndex, I::kVersionMajor, I::kVersionMinor, &C##I##ResponseEvent::create, \
     &C##I##RequestEvent::serialize},
#include "DorerServices.def"
#undef DORER_SERVICE
    };
}

// The root service is always the first entry; each listed service is then addressed at component 2
// under its own import index.
std::vector<SQFServiceRegistryEntry> cfgshellServiceRegistry() {
    return {
        {"CfgShell.QFRootService", {0, 1}, 1, false, 1, 0},
#define DORER_SERVICE(I)                                                                                   \
    {I::kImportName, {kServiceComponent, I::kImportIndex}, I::kImportIndex, true, I::kVersionMajor, I::kVersionMinor},
#include "DorerServices.def"
#undef DORER_SERVICE
    };
}
