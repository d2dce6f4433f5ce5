/*
 * Keeps per-component lookup tables for thread indices, worker thread names and component name
 * mappings, and a current component for each thread. It also keeps a process-wide list of
 * components that can be searched by name or by a thread name one of them registers. Lookups
 * without an entry return the given name, or -1 for indices. publish replaces the whole list under
 * one mutex, and find and findThreadOwner return the first match in list order.
 */
#include "qf/CQFComponent.h"

#include <mutex>

namespace {
// Thread-local, so each thread starts with no current component until setCurrent is called on it.
thread_local const CQFComponentInfo* tCurrent = nullptr;

std::mutex gMapMutex;
std::vector<const CQFComponentInfo*>& componentMap() {
    // A function-local static, so the list exists on first use whatever the order of static
    // initialisation.
    static std::vector<const CQFComponentInfo*> m;
    return m;
}
}  // namespace

// Registering a name again overwrites its index.
void CQFComponentInfo::registerThreadIndex(const CQFString& threadName, int index) { mThreadIndices[threadName] = index; }

int CQFComponentInfo::getThreadIndex(const CQFString& threadName) const {
    auto it = mThreadIndices.find(threadName);
    return it == mThreadIndices.end() ? -1 : it->second;
}

void CQFComponentInfo::registerWorkerThreadName(const CQFString& workerName, const CQFString& mappedName) {
    mWorkerNames[workerName] = mappedName;
}

CQFString CQFComponentInfo::getMappedWorkerThreadName(const CQFString& workerName) const {
    auto it = mWorkerNames.find(workerName);
    return it == mWorkerNames.end() ? workerName : it->second;
}

void CQFComponentInfo::registerComponentMapping(const CQFString& from, const CQFString& to) { mComponentMappings[from] = to; }

CQFString CQFComponentInfo::getMappedComponentName(const CQFString& name) const {
    auto it = mComponentMappings.find(name);
    return it == mComponentMappings.end() ? name : it->second;
}

const CQFComponentInfo* CQFComponentInfo::getCurrent() { return tCurrent; }
void CQFComponentInfo::setCurrent(const CQFComponentInfo* info) { tCurrent = info; }

namespace QFComponentMap {

void publish(const std::vector<const CQFComponentInfo*>& components) {
    std::lock_guard<std::mutex> lock(gMapMutex);
    componentMap() = components;
}

const CQFComponentInfo* find(const CQFString& name) {
    std::lock_guard<std::mutex> lock(gMapMutex);
    for (const CQFComponentInfo* c : componentMap()) {
        // The first component with that name in the published order wins.
        if (c->getName() == name) return c;
    }
    return nullptr;
}

// Returns the first component whose index for threadName is not negative. A name registered with a
// negative index therefore counts as unowned.
const CQFComponentInfo* findThreadOwner(const CQFString& threadName) {
    std::lock_guard<std::mutex> lock(gMapMutex);
    for (const CQFComponentInfo* c : componentMap()) {
        if (c->getThreadIndex(threadName) >= 0) return c;
    }
    return nullptr;
}

}  // namespace QFComponentMap
