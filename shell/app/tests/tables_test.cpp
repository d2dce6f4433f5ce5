// The thread parameter lookup through the component table and the frame's configurator.
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "cfgshellTables.h"
#include "qf/QFApplication.h"
#include "qf/QFAssert.h"

namespace {

class TablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFComponentMap::publish(cfgshellComponentTable());
        QFAssert::setObserver([this](const SQFAssertion& a) { mSeen.push_back(a); });
    }
    void TearDown() override {
        QFAssert::setObserver(nullptr);
        CQFComponentInfo::setCurrent(nullptr);
    }
    void enter(const char* component) { CQFComponentInfo::setCurrent(QFComponentMap::find(component)); }
    std::vector<SQFAssertion> mSeen;
};

// The frame looks every thread it starts up through the component that owns it: each must
// find its parameters there, under the index that component gives it, each in its own slot.
TEST_F(TablesTest, EveryThreadOfTheProcessFindsItsOwnParameters) {
    std::set<int> slots;
    for (const char* name : {"CfgShell", "PIQSend", "PIQReceive", "PIQTCPReceive", "MainThread", "Trace", "Watchdog"}) {
        SCOPED_TRACE(name);
        const CQFComponentInfo* owner = QFComponentMap::findThreadOwner(name);
        ASSERT_NE(nullptr, owner);
        CQFComponentInfo::setCurrent(owner);
        const CQFThreadParam* param = getThreadParam(name);
        ASSERT_NE(nullptr, param);
        EXPECT_EQ(owner->getThreadIndex(name), param->mIndex);
        slots.insert(param->mIndex);
    }
    // The shell's worker is created under its generic name and runs under the mapped one.
    enter("CfgShell");
    const CQFThreadParam* worker = getThreadParam("DorerShellFileIOWorkerThread");
    ASSERT_NE(nullptr, worker);
    slots.insert(worker->mIndex);
    EXPECT_EQ(CQFString("DorerShellFileIOWorkerThread_CfgShell"),
              CQFComponentInfo::getCurrent()->getMappedWorkerThreadName("DorerShellFileIOWorkerThread"));
    EXPECT_EQ(8u, slots.size());
    EXPECT_TRUE(mSeen.empty());
}

TEST_F(TablesTest, MissingNamesAndUnknownThreadsAssert) {
    enter("PIQSend");
    EXPECT_EQ(nullptr, getThreadParam(nullptr));
    EXPECT_EQ(nullptr, getThreadParam("Trace"));  // registered in another component
    ASSERT_EQ(2u, mSeen.size());
    EXPECT_EQ(345, mSeen[0].mLine);
    EXPECT_EQ("cfgshellMain", mSeen[0].mSource);
    EXPECT_EQ(351, mSeen[1].mLine);
    EXPECT_EQ("Trace", mSeen[1].mValue);
}

TEST_F(TablesTest, ConfiguratorSlots) {
    enter("Kestrelv2");
    CQFSystemConfigThreadConfigurator configurator(&getThreadParam, 8);
    EXPECT_EQ(kQFNoThreadIndex, configurator.getThreadIndex("NoSuchThread"));
    EXPECT_EQ(nullptr, configurator.getThreadParams(kQFNoThreadIndex));
    EXPECT_EQ(6, configurator.getThreadIndex("Trace"));
    ASSERT_NE(nullptr, configurator.getThreadParams(6));
    EXPECT_EQ(6, configurator.getThreadParams(6)->mIndex);
    mSeen.clear();
    EXPECT_EQ(nullptr, configurator.getThreadParams(2));  // never looked up
    ASSERT_EQ(1u, mSeen.size());
    EXPECT_EQ(118, mSeen[0].mLine);

    CQFSystemConfigThreadConfigurator small(&getThreadParam, 4);
    EXPECT_EQ(kQFNoThreadIndex, small.getThreadIndex("Watchdog"));  // index 7, four slots
    ASSERT_EQ(2u, mSeen.size());
    EXPECT_EQ(85, mSeen[1].mLine);
    EXPECT_EQ("CQFSystemConfigThreadConfigurator", mSeen[1].mSource);

    enter("CfgShell");
    EXPECT_EQ(CQFString("DorerShellFileIOWorkerThread_CfgShell"),
              configurator.getWorkerThreadName("DorerShellFileIOWorkerThread"));
}

}  // namespace
