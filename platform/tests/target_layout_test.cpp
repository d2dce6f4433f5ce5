// The records that cross a process boundary, pinned to the unit's layout (32-bit ARM,
// little-endian) on every host this builds for: the terminal's and the driver's control
// records and codes, the I/O message headers, the boot-information record, the log record,
// the settings page's access object and the middleware's frames. Where a host object is the
// platform's own and differs from the unit's (the semaphore, the read-write lock), the test
// says what this host has and what follows from it.
#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flashterm/term_msg.h"
#include "hddec_api.h"
#include "hu/iomsg.h"
#include "hu/slog_record.h"
#include "ioc_boot_info.h"
#include "piq/CQFServiceEvent.h"
#include "piq/QFPIQFrame.h"
#include "sysetpagedebug.h"
#include "sysetpagelayout.h"

namespace {

uint32_t le32(const uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Says, beside the test's result, where this host's own object is not the unit's.
void noteHost(const std::string& what) { std::cout << "[   HOST   ] " << what << "\n"; }

TEST(TargetLayoutTest, TerminalControlCodesAndBarRecord) {
    EXPECT_EQ(0x80010501u, static_cast<uint32_t>(DCMD_TERM_SET_STATUS));
    EXPECT_EQ(0x80040502u, static_cast<uint32_t>(DCMD_TERM_SET_CLOCK));
    EXPECT_EQ(0x800c0503u, static_cast<uint32_t>(DCMD_TERM_ADD_BAR));
    EXPECT_EQ(0x800c0504u, static_cast<uint32_t>(DCMD_TERM_SET_PROGRESS));

    EXPECT_EQ(12u, sizeof(term_bar_msg_t));
    EXPECT_EQ(0u, offsetof(term_bar_msg_t, ref_offset));
    EXPECT_EQ(4u, offsetof(term_bar_msg_t, name_offset));
    EXPECT_EQ(8u, offsetof(term_bar_msg_t, progress));
    EXPECT_EQ(12u, offsetof(term_bar_msg_t, strings));
    EXPECT_EQ(2048u - 16u, static_cast<size_t>(TERM_MAX_PAYLOAD));
}

TEST(TargetLayoutTest, DriverControlCodesAndRecords) {
    EXPECT_EQ(8u, sizeof(hddec_arg_t));
    EXPECT_EQ(0u, offsetof(hddec_arg_t, dev_idx));
    EXPECT_EQ(4u, offsetof(hddec_arg_t, value));
    EXPECT_EQ(12u, sizeof(hddec_block_t));
    EXPECT_EQ(0u, offsetof(hddec_block_t, dev_idx));
    EXPECT_EQ(4u, offsetof(hddec_block_t, data));
    EXPECT_EQ(5u, sizeof hddec_block_t::data);

    // Each code's size field is its payload's size.
    const struct {
        uint32_t code, expected;
        size_t payload;
    } codes[] = {
        {DCMD_HDDEC_GET_NUM_DEVICES, 0x40040500, sizeof(uint32_t)},
        {DCMD_HDDEC_GET_NUM_SOURCES, 0xc0080501, sizeof(hddec_arg_t)},
        {DCMD_HDDEC_SET_SOURCE, 0x80080502, sizeof(hddec_arg_t)},
        {DCMD_HDDEC_GET_EVENTS, 0xc0080503, sizeof(hddec_arg_t)},
        {DCMD_HDDEC_SET_RX_FLAG, 0x80080564, sizeof(hddec_arg_t)},
        {DCMD_HDDEC_GET_RX_STATUS, 0xc0080565, sizeof(hddec_arg_t)},
        {DCMD_HDDEC_GET_AUDIO_RATE, 0xc0080567, sizeof(hddec_arg_t)},
        {DCMD_HDDEC_GET_RX_BLOCK, 0xc00c0568, sizeof(hddec_block_t)},
        {DCMD_HDDEC_GET_RX_BIT, 0xc0080569, sizeof(hddec_arg_t)},
        {DCMD_HDDEC_SET_OUTPUT, 0x800805c8, sizeof(hddec_arg_t)},
        {DCMD_HDDEC_SET_LANES, 0x800805c9, sizeof(hddec_arg_t)},
    };
    for (const auto& c : codes) {
        EXPECT_EQ(c.expected, c.code);
        EXPECT_EQ(c.payload, (c.code >> 16) & 0x3fffu) << std::hex << c.code;
    }
}

TEST(TargetLayoutTest, IoMessageHeaders) {
    EXPECT_EQ(16u, sizeof(_io_connect));
    EXPECT_EQ(16u, sizeof(_io_read));

    EXPECT_EQ(16u, sizeof(_io_write));
    EXPECT_EQ(0u, offsetof(_io_write, type));
    EXPECT_EQ(4u, offsetof(_io_write, nbytes));
    EXPECT_EQ(8u, offsetof(_io_write, xtype));

    EXPECT_EQ(16u, sizeof(_io_devctl));
    EXPECT_EQ(4u, offsetof(_io_devctl, dcmd));
    EXPECT_EQ(8u, offsetof(_io_devctl, nbytes));
    EXPECT_EQ(16u, sizeof(_io_devctl_reply));
    EXPECT_EQ(4u, offsetof(_io_devctl_reply, ret_val));
    EXPECT_EQ(8u, offsetof(_io_devctl_reply, nbytes));
    EXPECT_EQ(16u, sizeof(io_devctl_t));  // the payload starts right after either header
}

TEST(TargetLayoutTest, BootInformationRecord) {
    EXPECT_EQ(16u, sizeof(IocBootInfo));
    EXPECT_EQ(4u, offsetof(IocBootInfo, wakeup_reason));
    EXPECT_EQ(5u, offsetof(IocBootInfo, boot_loader));
    EXPECT_EQ(8u, offsetof(IocBootInfo, ipc_protocol_version));
}

TEST(TargetLayoutTest, LogRecordDatagram) {
    hu::slog::Record record;
    record.time_ns = 0x0102030405060708;
    record.pid = 0x11;
    record.opcode = 0x100002;
    record.severity = 3;
    record.text = "text";
    std::vector<char> datagram = hu::slog::encode(record);
    ASSERT_EQ(hu::slog::kWireHeaderSize + 5, datagram.size());
    ASSERT_EQ(24u, hu::slog::kWireHeaderSize);
    const auto* bytes = reinterpret_cast<const uint8_t*>(datagram.data());
    EXPECT_EQ(0x11u, le32(bytes + 4));
    EXPECT_EQ(0x100002u, le32(bytes + 8));
    EXPECT_EQ(3u, le32(bytes + 12));
    EXPECT_EQ(0x05060708u, le32(bytes + 16));
    EXPECT_EQ(0x01020304u, le32(bytes + 20));
    EXPECT_STREQ("text", datagram.data() + 24);
}

TEST(TargetLayoutTest, SettingsPageAccessObject) {
    EXPECT_EQ(8192u, kDorerPageSize);
    // The lock is the platform's own; the two words follow it without a gap, whatever its size.
    EXPECT_EQ(0u, offsetof(DorerShAccObj, rwLock));
    EXPECT_EQ(sizeof(pthread_rwlock_t), offsetof(DorerShAccObj, changeCounter));
    EXPECT_EQ(sizeof(pthread_rwlock_t) + 4, offsetof(DorerShAccObj, timeStamp));
    EXPECT_EQ(sizeof(pthread_rwlock_t) + 8, sizeof(DorerShAccObj));
    if (sizeof(pthread_rwlock_t) != 48) {
        noteHost("pthread_rwlock_t is " + std::to_string(sizeof(pthread_rwlock_t)) +
                 " bytes here, 48 on the unit: the access object is " + std::to_string(sizeof(DorerShAccObj)) +
                 " bytes here, 56 there; only processes built for one host share one");
    }

    // The diagnosis dump shows six words of the semaphore object.
    EXPECT_EQ(24u, sizeof DorerPageDebugSnapshot::semWords);
    if (sizeof(sem_t) < sizeof DorerPageDebugSnapshot::semWords) {
        noteHost("sem_t is " + std::to_string(sizeof(sem_t)) +
                 " bytes here, fewer than the six words the dump shows of the unit's semaphore object: "
                 "the words past it read as 0");
    }
}

TEST(TargetLayoutTest, MiddlewareFrameAndEventHeader) {
    SQFServiceEventHeader header;
    header.mAddress.mFirst = 0x0102;
    header.mAddress.mSecond = 0x0304;
    header.mId = 0x80000001;
    header.mResultType = 513;
    header.mSequenceNumber = 7;
    CQFPIQOStream stream;
    header.write(stream);
    const CQFBuffer& body = stream.getBytes();
    ASSERT_EQ(16u, body.getSize());
    ASSERT_EQ(SQFServiceEventHeader::kSize, body.getSize());

    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    ASSERT_TRUE(QFPIQFrame::write(pair[0], eQFPIQFrame_Event, body));
    uint8_t frame[8 + 16] = {};
    ASSERT_EQ(static_cast<ssize_t>(sizeof frame), recv(pair[1], frame, sizeof frame, MSG_WAITALL));
    close(pair[0]);
    close(pair[1]);

    EXPECT_EQ(4u + 16u, le32(frame));  // the length counts the kind and the body
    EXPECT_EQ(3u, le32(frame + 4));
    EXPECT_EQ(0x03040102u, le32(frame + 8));  // the address: first, then second uint16
    EXPECT_EQ(0x80000001u, le32(frame + 12));
    EXPECT_EQ(513u, le32(frame + 16));
    EXPECT_EQ(7u, le32(frame + 20));
}

}  // namespace
