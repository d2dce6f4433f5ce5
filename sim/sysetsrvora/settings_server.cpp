/*
 * Runs the settings server's state, with no transport involved. start loads storage and settles
 * the change ids. It then rebuilds the page model from the defaults, the stored partitions and the
 * accepted but unwritten changes, and writes the page. A store is checked whole, and its accepted
 * changes are recorded on disk before it is answered. They are then applied to the model, mirrored
 * and written to the page, and in FullyOperable only, written to the partitions. model_,
 * unwritten_, dirty_ and the three change ids are shared by all these paths, and writeStorage
 * brings unwritten_ and dirty_ back to empty.
 */
#include "settings_server.h"

#include <algorithm>
#include <cstdio>

namespace hu::sysetsrv {

const char* const kStateUnloaded = "Unloaded";
const char* const kStateReadOnly = "ReadOnly";
const char* const kStateFullyOperable = "FullyOperable";

// Compares contents, not pointers, through std::string's operator== against a C string; any other
// spelling, including another letter case, is not an operating state.
bool isOperatingState(const std::string& name) {
    return name == kStateUnloaded || name == kStateReadOnly || name == kStateFullyOperable;
}

SettingsServer::SettingsServer(const CatalogueRules& rules, IServerStorage& storage, pagewriter::PageWriter& page,
                               ISettingsPublisher& publisher)
    : rules_(rules), storage_(storage), page_(page), publisher_(publisher) {}

void SettingsServer::report(const std::string& message) const {
    std::fprintf(stderr, "sysetsrvora: %s\n", message.c_str());
}

// Storage must be loaded before its partitions and ids are read, and the model must be built
// before page_.open gets its image; a partition that is not available is only reported and start
// goes on.
bool SettingsServer::start(const std::string& initialState, std::string& error) {
    state_ = initialState;
    storage_.load(rules_);
    for (const Partition& partition : storage_.partitions()) {
        if (partition.condition != DSYSDorerAdmin::EPartitionCondition_eAvailable) {
            report(std::string("partition ") + partition.fileName + " is not usable (condition " +
                   std::to_string(partition.condition) + "); its defaults are used");
        }
    }
    if (storage_.acceptedRecordDamaged()) report("the record of accepted changes is damaged; it is not used");
    // The ids handed out by earlier runs are never handed out again, and the changes they
    // accepted but did not write are kept.
    storedChangeId_ = storage_.lastChangeId();
    // Ids from neither source may be reused, so the larger wins: a stored id of 7 with an accepted
    // record at 12 gives 12, and the next store answers 13; changeId_ matches because the rebuilt
    // page already shows those accepted changes.
    lastChangeId_ = changeId_ = std::max(storedChangeId_, storage_.acceptedChangeId());
    unwritten_ = storage_.accepted();
    // rebuildPage already applies unwritten_; the loop below applies the same changes again only
    // to learn through blockKey which partitions they touch, since rebuildPage's setItem calls do
    // not report it.
    rebuildPage();
    for (const SDorerItemChange& change : unwritten_) {
        uint32_t blockKey = 0;
        if (model_.setItem(change.mItemId, change.mData.getData(), change.mData.getSize(), &blockKey)) {
            dirty_.insert(rules_.partitionOf(blockKey));
        }
    }
    // open must succeed before the first write; either failure takes its message from
    // page_.error().
    if (!page_.open(model_.image()) || !writePage()) {
        error = page_.error();
        return false;
    }
    // Pending changes from an earlier run are written at once only in FullyOperable; a failure
    // here is reported by writeStorage but does not make start fail.
    if (state_ == kStateFullyOperable && !unwritten_.empty()) writeStorage();
    return true;
}

void SettingsServer::rebuildPage() {
    // Layers in order: defaults, then each partition's blocks replacing blocks of the same key,
    // then the accepted changes, then mirrors, so a later layer wins over an earlier one for the
    // same key.
    model_ = rules_.defaults();
    for (const Partition& partition : storage_.partitions()) {
        for (const PageBlock& block : partition.blocks) model_.replaceBlock(block);
    }
    for (const SDorerItemChange& change : unwritten_) {
        model_.setItem(change.mItemId, change.mData.getData(), change.mData.getSize());
    }
    refreshMirrors();
}

// A mirror key always repeats the current value of the item it mirrors.
void SettingsServer::refreshMirrors() {
    for (const auto& [item, mirror] : rules_.mirrors()) {
        std::vector<uint8_t> value;
        const PageBlock* current = model_.block(mirror);
        // A mirror is refreshed only when its item can be read, the mirror block already exists in
        // the model and its bytes differ; a missing mirror block is never created here.
        if (!model_.getItem(item, value) || current == nullptr || current->bytes == value) continue;
        model_.replaceBlock({mirror, value});
        // The refreshed mirror has to reach storage too, so its partition is marked dirty.
        dirty_.insert(rules_.partitionOf(mirror));
    }
}

bool SettingsServer::writePage() {
    // With injection on, page_.write is not called at all.
    if (!pageFails_ && page_.write(model_.image())) return true;
    report("writing the page failed: " + (pageFails_ ? std::string("failure injected") : page_.error()));
    return false;
}

std::vector<PageBlock> SettingsServer::blocksOfPartition(uint32_t storage) const {
    std::vector<PageBlock> blocks;
    for (const PageBlock& block : model_.blocks()) {
        const PageBlock* initial = rules_.defaults().block(block.key);
        // A partition file keeps only what departs from the defaults: blocks equal to their
        // default are left out, blocks with no default are always kept.
        if (rules_.partitionOf(block.key) == storage && (initial == nullptr || !(*initial == block))) {
            blocks.push_back(block);
        }
    }
    return blocks;
}

bool SettingsServer::writeStorage() {
    std::string error;
    // A partition leaves dirty_ only after its write succeeded; on the first failure the rest stay
    // dirty for the next call and the change id is not written.
    for (auto partition = dirty_.begin(); partition != dirty_.end();) {
        if (!storage_.write(*partition, blocksOfPartition(*partition), error)) {
            report(error);
            return false;
        }
        partition = dirty_.erase(partition);
    }
    // The id is written after every partition, so a stored id never runs ahead of the data it
    // names.
    if (!storage_.writeLastChangeId(lastChangeId_, error)) {
        report(error);
        return false;
    }
    unwritten_.clear();
    storedChangeId_ = lastChangeId_;
    // A record left behind would only bring back values already written.
    if (!storage_.writeAccepted(lastChangeId_, unwritten_, error)) report(error);
    // Published only once the partitions and the id are on disk, even if rewriting the record
    // failed.
    publisher_.publishStoredChangeId(storedChangeId_);
    return true;
}

void SettingsServer::triggerState(const std::string& name, const std::function<void(bool)>& answer) {
    // An unknown name gets false and changes nothing: no state switch, no log entry, no
    // publication.
    if (!isOperatingState(name)) {
        answer(false);
        return;
    }
    answer(true);
    state_ = name;
    // A switch to Unloaded is answered and published but gets no log entry.
    if (name != kStateUnloaded) {
        SActionLogEntry entry = newAction(name == kStateReadOnly ? DSYSDorerAdmin::EDorerAction_eTriggerReadOnly
                                                                 : DSYSDorerAdmin::EDorerAction_eTriggerFullyOperable);
        // Entering FullyOperable writes what earlier stores left: dirty partitions, or a last id
        // not yet stored; mReserved1 records the id being written.
        if (name == kStateFullyOperable && hasUnwrittenChanges()) {
            entry.mReserved1 = lastChangeId_;
            entry.mSuccess = writeStorage();
            if (!entry.mSuccess) entry.mIoResult |= DSYSDorerAdmin::kIoResultStorageFailed;
        }
        log_.add(entry);
    }
    publisher_.publishOperatingState(state_);
}

SActionLogEntry SettingsServer::checkedStore(const std::vector<SDorerItemChange>& changes,
                                            const SDorerVersions& versions) const {
    SActionLogEntry entry = newAction(DSYSDorerAdmin::EDorerAction_eStore);
    // mReserved2 counts every change carried, valid or not.
    entry.mReserved2 = static_cast<int32_t>(changes.size());
    for (const SDorerItemChange& change : changes) {
        // Every item is checked, so the entry lists all errors, not only the first.
        uint32_t reason = rules_.checkChange(change.mItemId, change.mData.getData(),
                                             static_cast<uint32_t>(change.mData.getSize()), versions);
        if (reason != kItemValid) entry.mItemErrors.push_back({change.mItemId, reason});
    }
    return entry;
}

void SettingsServer::recordRefusedStore(const std::vector<SDorerItemChange>& changes, const SDorerVersions& versions) {
    SActionLogEntry entry = checkedStore(changes, versions);
    entry.mSuccess = false;
    log_.add(entry);
}

void SettingsServer::store(const std::vector<SDorerItemChange>& changes, const SDorerVersions& versions,
                           const std::function<void(int32_t)>& answer) {
    SActionLogEntry entry = checkedStore(changes, versions);
    // A store is taken whole or not at all, so a refused one can be sent again unchanged.
    if (!entry.mItemErrors.empty()) {
        entry.mSuccess = false;
        log_.add(entry);
        answer(-1);
        return;
    }
    // Change ids count from 1; -1 stands for none. Nothing is answered before the accepted
    // changes and their id are on disk: a change the server took is never lost.
    std::vector<SDorerItemChange> accepted = unwritten_;
    // The record holds the earlier unwritten changes as well, so it always covers everything not
    // yet in storage.
    accepted.insert(accepted.end(), changes.begin(), changes.end());
    // max with 0 turns the -1 of "none" into the first id 1; after 12 the next is 13.
    const int32_t changeId = std::max(lastChangeId_, 0) + 1;
    std::string error;
    // On failure nothing in memory changes: lastChangeId_ and unwritten_ keep their values.
    if (!storage_.writeAccepted(changeId, accepted, error)) {
        report("store refused: " + error);
        entry.mSuccess = false;
        entry.mIoResult |= DSYSDorerAdmin::kIoResultStorageFailed;
        log_.add(entry);
        answer(-1);
        return;
    }
    lastChangeId_ = changeId;
    unwritten_ = std::move(accepted);
    entry.mReserved1 = lastChangeId_;
    // The caller has its id from here on, even if the page or storage writes below fail.
    answer(lastChangeId_);

    for (const SDorerItemChange& change : changes) {
        uint32_t blockKey = 0;
        if (model_.setItem(change.mItemId, change.mData.getData(), change.mData.getSize(), &blockKey)) {
            dirty_.insert(rules_.partitionOf(blockKey));
        }
    }
    refreshMirrors();
    // changeId_ follows only a successful page write; on failure the page keeps showing the older
    // id, and the entry gets the storage flag without being marked failed.
    if (writePage()) {
        changeId_ = lastChangeId_;
        publisher_.publishChangeId(changeId_);
    } else {
        entry.mIoResult |= DSYSDorerAdmin::kIoResultStorageFailed;
    }
    // Outside FullyOperable the changes wait in unwritten_ and dirty_ until triggerState switches
    // to FullyOperable.
    if (state_ == kStateFullyOperable && !writeStorage()) {
        entry.mSuccess = false;
        entry.mIoResult |= DSYSDorerAdmin::kIoResultStorageFailed;
    }
    log_.add(entry);
}

void SettingsServer::recordUnreadableStore() {
    SActionLogEntry entry = newAction(DSYSDorerAdmin::EDorerAction_eStore);
    entry.mSuccess = false;
    entry.mIoResult |= DSYSDorerAdmin::kIoResultIpcFailed;
    log_.add(entry);
}

void SettingsServer::recordRefusedReload() {
    SActionLogEntry entry = newAction(DSYSDorerAdmin::EDorerAction_eReload);
    entry.mSuccess = false;
    // The storage flag is set only when storage is inaccessible; a refusal alone leaves mIoResult
    // as it was.
    if (!storage_.accessible()) entry.mIoResult |= DSYSDorerAdmin::kIoResultStorageFailed;
    log_.add(entry);
}

bool SettingsServer::reload() {
    if (!storage_.accessible()) {
        recordRefusedReload();
        return false;
    }
    SActionLogEntry entry = newAction(DSYSDorerAdmin::EDorerAction_eReload);
    // rebuildPage reapplies unwritten_, so accepted changes not yet stored survive a reload.
    storage_.load(rules_);
    rebuildPage();
    for (const Partition& partition : storage_.partitions()) {
        // A partition that is not available makes the reload count as failed, yet the page is
        // still rebuilt and written.
        if (partition.condition != DSYSDorerAdmin::EPartitionCondition_eAvailable) entry.mSuccess = false;
    }
    if (writePage()) {
        // The change id is republished unchanged, since a reload accepts nothing new.
        publisher_.publishChangeId(changeId_);
    } else {
        entry.mSuccess = false;
    }
    bool success = entry.mSuccess;
    log_.add(entry);
    return success;
}

std::vector<SStorageInfo> SettingsServer::storageInfo() {
    SActionLogEntry entry = newAction(DSYSDorerAdmin::EDorerAction_eStorageInfo);
    std::vector<SStorageInfo> reports;
    for (const Partition& partition : storage_.partitions()) {
        SStorageInfo info;
        info.mStorage = partition.storage;
        // While storage is inaccessible every partition is reported inaccessible, whatever its
        // loaded condition.
        info.mStatus = storage_.accessible() ? partition.condition : DSYSDorerAdmin::EPartitionCondition_eInAccessible;
        info.mIndex = partition.index;
        info.mEraseCounter = partition.eraseCounter;
        info.mDataPos = partition.dataSize;
        reports.push_back(info);
    }
    if (!storage_.accessible()) entry.mIoResult |= DSYSDorerAdmin::kIoResultStorageFailed;
    log_.add(entry);
    return reports;
}

std::vector<SStoredVersion> SettingsServer::storedVersions() {
    std::vector<SStoredVersion> versions;
    for (const Partition& partition : storage_.partitions()) {
        // Partitions that are not present are left out.
        if (partition.present) versions.push_back({partition.storage, partition.storedVersion});
    }
    log_.add(newAction(DSYSDorerAdmin::EDorerAction_eVersionInfo));
    return versions;
}

}  // namespace hu::sysetsrv
