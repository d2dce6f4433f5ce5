// Checked files and the partition storage: what survives, what is recognised as damaged, and
// that damaged content is never used nor destroyed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DSYSDorerStorageType.h"
#include "catalogue_rules.h"
#include "checked_file.h"
#include "hu_testing.h"
#include "other_user.h"
#include "partition_storage.h"

namespace {

using namespace hu::sysetsrv;
using hu::testing::readFile;
using hu::testing::TempRoot;
using hu::testing::writeFile;
using Bytes = std::vector<uint8_t>;

// stat follows links, so this is true for any existing path, including one reached through a link.
bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Copies one byte per char, so framed content can be edited by index and written back with
// writeFile.
std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(CheckedFileTest, ReadsBackWhatWasWrittenAndLeavesNoTemporary) {
    TempRoot root;
    std::string path = root.path() + "/record";
    std::string error;
    // Writing twice checks that the second write replaces the first whole: the read gives {4, 5},
    // not a mix of both.
    ASSERT_TRUE(writeCheckedFile(path, {1, 2, 3}, error)) << error;
    ASSERT_TRUE(writeCheckedFile(path, {4, 5}, error)) << error;
    Bytes content;
    EXPECT_EQ(FileRead::kValid, readCheckedFile(path, content));
    EXPECT_EQ((Bytes{4, 5}), content);
    EXPECT_FALSE(exists(path + ".tmp"));
    // A missing file reads as kAbsent, kept apart from kDamaged.
    EXPECT_EQ(FileRead::kAbsent, readCheckedFile(root.path() + "/none", content));
}

TEST(CheckedFileTest, EveryKindOfDamageIsRecognised) {
    TempRoot root;
    std::string path = root.path() + "/record";
    const std::string framed = asText(frameContent({10, 20, 30, 40}));
    std::string flipped = framed;
    flipped[9] ^= 0x01;
    std::string wrongMagic = framed;
    wrongMagic[0] = 'X';
    // Six kinds of damage: empty, one byte short, one byte extra, one bit flipped, a wrong first
    // byte, and 64 zero bytes.
    const std::string damaged[] = {
        "", framed.substr(0, framed.size() - 1), framed + "x", flipped, wrongMagic, std::string(64, '\0'),
    };
    for (const std::string& content : damaged) {
        writeFile(path, content);
        // Starting from {99} lets the check below show that a damaged read leaves the caller's
        // buffer untouched.
        Bytes read{99};
        EXPECT_EQ(FileRead::kDamaged, readCheckedFile(path, read)) << content.size();
        EXPECT_EQ(Bytes{99}, read);
    }
}

class PartitionStorageTest : public ::testing::Test {
protected:
    TempRoot root;
    std::string dir = root.path() + "/data";
    CatalogueRules rules;
    PageBlock vin{0xF0001002, {'W', 'V', 'W'}};

    // A new PartitionStorage over the same directory, loaded, stands for a restart.
    PartitionStorage loaded() {
        PartitionStorage storage(dir);
        storage.load(rules);
        return storage;
    }
    // Index 0 is the partition these tests write as Flash.
    static const Partition& flash(const PartitionStorage& storage) { return storage.partitions()[0]; }
};

TEST_F(PartitionStorageTest, WrittenPartitionsAndChangeIdSurviveARestart) {
    std::string error;
    {
        PartitionStorage storage(dir);
        ASSERT_TRUE(storage.prepare(error)) << error;
        storage.load(rules);
        EXPECT_EQ(-1, storage.lastChangeId());
        EXPECT_EQ(DSYSDorerAdmin::EPartitionCondition_eAvailable, flash(storage).condition);
        ASSERT_TRUE(storage.write(DSYSDorerTypes::Flash, {vin}, error)) << error;
        // Written twice so that the erase counter below reads 2.
        ASSERT_TRUE(storage.write(DSYSDorerTypes::Flash, {vin}, error)) << error;
        ASSERT_TRUE(storage.writeLastChangeId(7, error)) << error;
    }
    PartitionStorage storage = loaded();
    const Partition& partition = flash(storage);
    EXPECT_EQ(DSYSDorerAdmin::EPartitionCondition_eAvailable, partition.condition);
    EXPECT_TRUE(partition.present);
    EXPECT_EQ(2, partition.eraseCounter);
    // dataSize is 6 more than the block's content size: 9 for its 3 bytes.
    EXPECT_EQ(6u + vin.bytes.size(), partition.dataSize);
    ASSERT_EQ(1u, partition.blocks.size());
    EXPECT_EQ(vin, partition.blocks[0]);
    EXPECT_EQ(7, storage.lastChangeId());
    // The second partition was never written, so it is not present.
    EXPECT_FALSE(storage.partitions()[1].present);
}

TEST_F(PartitionStorageTest, UntrustworthyPartitionsAreReportedAndNeverUsed) {
    std::string error;
    PartitionStorage writer(dir);
    ASSERT_TRUE(writer.prepare(error));
    writer.load(rules);
    ASSERT_TRUE(writer.write(DSYSDorerTypes::Flash, {vin}, error)) << error;
    // The intact file is kept so that it can be damaged below.
    std::string good = readFile(writer.pathOf(DSYSDorerTypes::Flash));

    // An intact file whose block belongs to another partition, or is too long for its key.
    ASSERT_TRUE(writer.write(DSYSDorerTypes::Flash, {{7, Bytes(152, 0)}}, error));
    // Each check loads afresh; the file itself is intact, yet its content breaks the partition's
    // rules, so it is marked corrupted.
    EXPECT_EQ(DSYSDorerAdmin::EPartitionCondition_eCorrupted, flash(loaded()).condition);
    ASSERT_TRUE(writer.write(DSYSDorerTypes::Flash, {{0xF0001002, Bytes(18, 1)}}, error));
    EXPECT_EQ(DSYSDorerAdmin::EPartitionCondition_eCorrupted, flash(loaded()).condition);

    std::string damaged = good;
    // A single flipped bit in the middle of the good file must be caught.
    damaged[damaged.size() / 2] ^= 0x40;
    writeFile(writer.pathOf(DSYSDorerTypes::Flash), damaged);
    PartitionStorage storage = loaded();
    EXPECT_EQ(DSYSDorerAdmin::EPartitionCondition_eCorrupted, flash(storage).condition);
    // A damaged file gives no blocks and counts as not present, so its content is never used.
    EXPECT_FALSE(flash(storage).present);
    EXPECT_TRUE(flash(storage).blocks.empty());

    // Writing the partition again keeps the damaged file aside.
    ASSERT_TRUE(storage.write(DSYSDorerTypes::Flash, {vin}, error)) << error;
    // The damaged bytes are kept unchanged under .rejected beside the newly written file.
    EXPECT_EQ(damaged, readFile(storage.pathOf(DSYSDorerTypes::Flash) + ".rejected"));
    EXPECT_EQ(DSYSDorerAdmin::EPartitionCondition_eAvailable, flash(loaded()).condition);
}

// The record of accepted changes reads back whole; a damaged one is reported and not used.
TEST_F(PartitionStorageTest, AcceptedChangesRecordReadsBackOrIsReportedDamaged) {
    std::string error;
    PartitionStorage writer(dir);
    ASSERT_TRUE(writer.prepare(error));
    // An item with no data must read back with size 0.
    SDorerItemChange empty;
    empty.mItemId = 7;
    SDorerItemChange three;
    three.mItemId = 0xF0001002;
    three.mData = CQFBuffer("WVW", 3);
    ASSERT_TRUE(writer.writeAccepted(12, {three, empty}, error)) << error;
    PartitionStorage storage = loaded();
    EXPECT_FALSE(storage.acceptedRecordDamaged());
    EXPECT_EQ(12, storage.acceptedChangeId());
    ASSERT_EQ(2u, storage.accepted().size());
    EXPECT_EQ(three.mItemId, storage.accepted()[0].mItemId);
    EXPECT_EQ(three.mData, storage.accepted()[0].mData);
    EXPECT_EQ(0u, storage.accepted()[1].mData.getSize());

    std::string damaged = readFile(dir + "/accepted");
    damaged[damaged.size() / 2] ^= 0x40;
    writeFile(dir + "/accepted", damaged);
    storage = loaded();
    EXPECT_TRUE(storage.acceptedRecordDamaged());
    // A damaged record yields id -1 and no changes, rather than part of its content.
    EXPECT_EQ(-1, storage.acceptedChangeId());
    EXPECT_TRUE(storage.accepted().empty());
}

}  // namespace

namespace {

// Every file the server stores, with a link (nobody's) left at its name or at the name of its
// temporary file: the file linked to stays as it was, the store goes into a file of its own
// that only the server can read, and a link is never read as stored data.
TEST_F(PartitionStorageTest, NoStoredFileIsWrittenOrReadThroughALink) {
    HU_SKIP_UNLESS_ROOT();
    const struct {
        const char* file;
        std::function<bool(PartitionStorage&, std::string&)> store;
    } files[] = {
        {"flash.part", [&](PartitionStorage& s, std::string& e) { return s.write(DSYSDorerTypes::Flash, {vin}, e); }},
        {"eeprom.part", [](PartitionStorage& s, std::string& e) { return s.write(DSYSDorerTypes::Eeprom, {}, e); }},
        {"adjust.part", [](PartitionStorage& s, std::string& e) { return s.write(DSYSDorerTypes::Adjust, {}, e); }},
        {"early.part", [](PartitionStorage& s, std::string& e) { return s.write(DSYSDorerTypes::Early, {}, e); }},
        {"changeid", [](PartitionStorage& s, std::string& e) { return s.writeLastChangeId(5, e); }},
        {"accepted", [](PartitionStorage& s, std::string& e) { return s.writeAccepted(5, {}, e); }},
    };
    const std::string victim = root.path() + "/victim";
    writeFile(victim, "as it was\n");
    ASSERT_EQ(0, chmod(victim.c_str(), 0600));
    std::string error;
    PartitionStorage storage(dir);
    ASSERT_TRUE(storage.prepare(error)) << error;
    for (const auto& f : files) {
        // Each file is tried twice: first with the link at its temporary name, then at the name
        // itself.
        for (const std::string suffix : {".tmp", ""}) {
            const std::string path = dir + "/" + f.file, link = path + suffix;
            SCOPED_TRACE(link);
            // Removes whatever the previous round left at the name.
            unlink(path.c_str());
            ASSERT_EQ(0, symlink(victim.c_str(), link.c_str()));
            ASSERT_TRUE(hu::testing::handToNobody(link));
            Bytes content;
            if (suffix.empty()) {
                // A link at the name must not be read as stored data.
                EXPECT_EQ(FileRead::kUnreadable, readCheckedFile(path, content));
            }
            EXPECT_TRUE(f.store(storage, error)) << error;
            EXPECT_EQ("as it was\n", readFile(victim));
            struct stat info {};
            ASSERT_EQ(0, lstat(path.c_str(), &info));
            EXPECT_TRUE(S_ISREG(info.st_mode));
            // The store leaves a regular file with mode 0600 at the name and no temporary beside
            // it.
            EXPECT_EQ(0600u, info.st_mode & 07777);
            EXPECT_FALSE(exists(path + ".tmp"));
        }
    }
}

// A data directory in another user's hands, or open to others, is not used.
TEST_F(PartitionStorageTest, ForeignOrOpenDataDirectoryIsRefused) {
    HU_SKIP_UNLESS_ROOT();
    const std::function<bool(const std::string&)> spoilers[] = {
        hu::testing::handToNobody,
        [](const std::string& d) { return chmod(d.c_str(), 0775) == 0; },
    };
    for (const auto& spoil : spoilers) {
        // The pointer difference gives 0 or 1, so each spoiler gets a fresh directory.
        const std::string data = dir + std::to_string(&spoil - spoilers);
        ASSERT_EQ(0, mkdir(data.c_str(), 0755));
        ASSERT_TRUE(spoil(data));
        PartitionStorage storage(data);
        std::string error;
        EXPECT_FALSE(storage.prepare(error));
        // Both an owner change and group write access give the same message.
        EXPECT_EQ("cannot use the data directory " + data, error);
    }
}

}  // namespace
