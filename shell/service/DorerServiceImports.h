// The four service imports of cfgshell (DorerServices.def), with their events' factories and
// serializers, in import-index order; and the service registry cfgshell runs with: its root
// service, then the imports.
#pragma once

#include <vector>

#include "qf/QFApplication.h"

std::vector<SQFPIQImportEntry> dorerServiceImports();
std::vector<SQFServiceRegistryEntry> cfgshellServiceRegistry();
