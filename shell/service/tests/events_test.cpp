// The interfaces' response factories and request serializers: the presence rule, the
// implementation version in the header, failed requests without payload, and the bytes of
// requests as they go out.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CDSYSDorerAdminEvents.h"
#include "CDSYSDorerClientStoreEvents.h"
#include "CDSYSOnOffEvents.h"
#include "DorerServiceImports.h"

namespace {

// An event as it arrives: header, then the payload the writer gives.
CQFBuffer incoming(uint32_t updateId, uint32_t resultType, const std::function<void(IQFOStream&)>& payload) {
    // Builds the bytes a response factory reads: a header with address {2, 0}, the given update id
    // and result type, and sequence number 77, then whatever the writer adds. A null writer leaves
    // only the header.
    CQFPIQOStream out;
    SQFServiceEventHeader header;
    header.mAddress = {2, 0};
    header.mId = updateId;
    header.mResultType = resultType;
    header.mSequenceNumber = 77;
    header.write(out);
    if (payload) payload(out);
    return out.getBytes();
}

template <class TEvent>
std::unique_ptr<TEvent> created(const CQFBuffer& bytes) {
    CQFPIQIStream in(bytes);
    // The factory returns the base type, so the static_cast back to TEvent relies on each test
    // naming the event class whose create it calls. The isGood check confirms the factory did not
    // read past the bytes there are.
    std::unique_ptr<CQFServiceResponseEvent> event(TEvent::create(in));
    EXPECT_TRUE(in.isGood());
    return std::unique_ptr<TEvent>(static_cast<TEvent*>(event.release()));
}

TEST(ServiceEvents, PayloadFollowsOnlyWhereTheResultTypeSaysSo) {
    const auto state = [](IQFOStream& out) { out.write(CQFString("FullyOperable")); };
    struct Case {
        uint32_t resultType;
        const char* state;
    } cases[] = {{512, "FullyOperable"}, {513, ""}, {514, "FullyOperable"}, {515, ""}, {516, ""}, {517, "FullyOperable"}};
    for (const Case& c : cases) {
        auto event = created<CDSYSOnOffResponseEvent>(incoming(DSYSOnOff::UPD_ID_currentOperatingState, c.resultType, state));
        EXPECT_EQ(event->mPayload.mCurrentOperatingState, CQFString(c.state)) << c.resultType;
        EXPECT_EQ(event->mPayload.mUpdateId, DSYSOnOff::UPD_ID_currentOperatingState);
        EXPECT_EQ(event->getSequenceNumber(), 77u);
    }
    // Result type 516 with no payload bytes at all still yields an event with a default payload: a
    // compiled version equal to SDorerVersions() and no stored versions.
    auto failed = created<CDSYSDorerAdminResponseEvent>(incoming(3, 516, nullptr));
    EXPECT_EQ(failed->mPayload.mCompiledVersion, SDorerVersions());
    EXPECT_TRUE(failed->mPayload.mStoredVersions.empty());
    // An id the interface does not know reads nothing of what follows.
    auto unknown = created<CDSYSOnOffResponseEvent>(incoming(0xC0000007u, 514, state));
    EXPECT_TRUE(unknown->mPayload.mCurrentOperatingState.isEmpty());
}

TEST(ServiceEvents, ImplementationVersionTravelsInTheHeader) {
    // Under kQFUpdateIdImplementationVersion the three uint16 values become the event's
    // implementation version, 2.5.9, and do not go into its payload.
    auto event = created<CDSYSDorerClientStoreResponseEvent>(incoming(kQFUpdateIdImplementationVersion, 512, [](IQFOStream& out) {
        out.write(static_cast<uint16_t>(2));
        out.write(static_cast<uint16_t>(5));
        out.write(static_cast<uint16_t>(9));
    }));
    EXPECT_EQ(event->getImplementationVersion(), (SQFImplementationVersion{2, 5, 9}));
}

TEST(ServiceEvents, CloneCopiesThePayloadToAnotherAddress) {
    auto event = created<CDSYSDorerAdminResponseEvent>(incoming(DSYSDorerAdmin::UPD_ID_responseStorageInfo, 512, [](IQFOStream& out) {
        writeValue(out, std::vector<SStorageInfo>(2));
    }));
    // clone keeps the concrete type and payload but takes the new address. castTo then answers
    // only for that type and gives null for any other.
    std::unique_ptr<CQFServiceResponseEvent> copy(event->clone({9, 9}));
    auto* admin = copy->castTo<CDSYSDorerAdminResponseEvent>();
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(admin->getServiceAddress(), (SQFServiceAddress{9, 9}));
    EXPECT_EQ(admin->mPayload.mInfo.size(), 2u);
    EXPECT_EQ(copy->castTo<CDSYSOnOffResponseEvent>(), nullptr);
}

TEST(ServiceEvents, SerializersWriteTheHeaderAndTheRequestsPayload) {
    const SQFProxyInfo info{{2, 0}, "DSYSOnOff", "DorerSrv"};
    CDSYSOnOffRequestEvent trigger(info, 0);
    trigger.mPayload.mNewState = "ReadOnly";
    trigger.setSequenceNumber(5);
    CQFPIQOStream out;
    CDSYSOnOffRequestEvent::serialize(out, trigger);
    // Sixteen header bytes come first, with the address first and the sequence number 5 last in
    // little-endian order. Then comes the string as a 4-byte length of 9, which counts the
    // terminating zero after the eight characters of ReadOnly.
    const std::vector<uint8_t> expected = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0,  // header
                                           9, 0, 0, 0, 'R', 'e', 'a', 'd', 'O', 'n', 'l', 'y', 0};
    EXPECT_EQ(out.getBytes(), CQFBuffer(expected.data(), expected.size()));

    // A generic request through the same serializer writes only the header, kSize bytes, and no
    // payload.
    CQFGenericRequestEvent subscribe(info, static_cast<int32_t>(DSYSOnOff::UPD_ID_currentOperatingState));
    CQFPIQOStream generic;
    CDSYSOnOffRequestEvent::serialize(generic, subscribe);
    EXPECT_EQ(generic.getBytes().getSize(), SQFServiceEventHeader::kSize);

    // A request built with kQFNoRequest starts with request id -1 in its payload.
    CDSYSDorerClientStoreRequestEvent unfilled({{2, 2}, "DSYSDorerClientStore", "DorerSrv"}, kQFNoRequest);
    EXPECT_EQ(unfilled.mPayload.mRequestId, -1);
}

// The settings server and the page service look the interfaces up by these names, indexes
// and versions; each import carries its own interface's events.
TEST(ServiceImports, RegistryAndImportsNameEachInterfaceOnce) {
    struct Expected {
        const char* name;
        uint16_t first, second;
        int index;
        bool import;
        uint16_t major, minor;
    } const expected[] = {
        {"CfgShell.QFRootService", 0, 1, 1, false, 1, 0},
        {"DorerSrv.DSYSOnOff", 2, 0, 0, true, 1, 1},
        {"DorerPageProxy.DSYSDorerClientGet", 2, 1, 1, true, 1, 0},
        {"DorerSrv.DSYSDorerClientStore", 2, 2, 2, true, 2, 0},
        {"DorerSrv.DSYSDorerAdmin", 2, 3, 3, true, 2, 0},
    };
    // Registry entry 0 is cfgshell's own root service and has no import. Each later registry entry
    // i must match import i - 1 in name, index and version, so the two lists are walked side by
    // side.
    const std::vector<SQFServiceRegistryEntry> registry = cfgshellServiceRegistry();
    const std::vector<SQFPIQImportEntry> imports = dorerServiceImports();
    ASSERT_EQ(std::size(expected), registry.size());
    ASSERT_EQ(registry.size() - 1, imports.size());
    for (size_t i = 0; i < registry.size(); ++i) {
        const Expected& e = expected[i];
        const SQFServiceRegistryEntry& r = registry[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(std::string(e.name), r.mServiceName);
        EXPECT_TRUE((r.mAddress == SQFComponentAddress{e.first, e.second}));
        EXPECT_EQ(e.index, r.mIndex);
        EXPECT_EQ(e.import, r.mImport);
        EXPECT_EQ(e.major, r.mVersionMajor);
        EXPECT_EQ(e.minor, r.mVersionMinor);
        if (i == 0) continue;
        const SQFPIQImportEntry& import = imports[i - 1];
        EXPECT_EQ(std::string(e.name), import.mServiceName);
        EXPECT_EQ(e.index, import.mIndex);
        EXPECT_EQ(e.major, import.mVersionMajor);
        EXPECT_EQ(e.minor, import.mVersionMinor);
    }
    // The first import carries the OnOff factory and the fourth the Admin serializer, so each
    // import holds its own interface's events.
    EXPECT_EQ(&CDSYSOnOffResponseEvent::create, imports[0].mResponseFactory);
    EXPECT_EQ(&CDSYSDorerAdminRequestEvent::serialize, imports[3].mRequestSerializer);
}

}  // namespace
