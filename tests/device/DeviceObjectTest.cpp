/*
 * Checks the state of a newly built device and the copy of its data ID into the record. The record
 * is examined as raw bytes, so the position and byte order of the ID are tested along with its
 * value.
 */
#include "record/RecordAccess.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace kt9::testing {
namespace {

TEST(DeviceObject, StartsWithAZeroRecordAndItsDefaults) {
    TestDevice device;
    const std::array<std::uint8_t, kRecordSize> zero{};
    // Compares all kRecordSize bytes, which also covers parts of the record that no named field
    // check would reach.
    EXPECT_EQ(0, std::memcmp(RecordBytes(device.data_), zero.data(), zero.size()));
    EXPECT_EQ(device.DeviceType(), "kt9_rs");
    EXPECT_EQ(device.baudRate_, 9600);
    EXPECT_EQ(device.optionFlag_, 1);
    EXPECT_EQ(device.b_mode_, 1);
    EXPECT_EQ(device.ctrlResult_, -1);
    EXPECT_EQ(device.ctrlExpect_, -1);
    EXPECT_FALSE(device.dataReady_);
    EXPECT_TRUE(device.jsonStamp_.is_not_a_date_time());
    EXPECT_TRUE(device.jsonData_.isNull());
    EXPECT_EQ(device.GetChildVDevice(0), nullptr);
    EXPECT_EQ(device.GetChildVDevice(7), nullptr);
    EXPECT_TRUE(device.GetAllChildVDevices().empty());
}

TEST(DeviceObject, SettingsCopyTheDataIdIntoTheRecord) {
    AttachedDevice attached(0x01020304);
    // Attaching alone leaves the record's ID at zero; InitSetting fills it in.
    EXPECT_EQ(attached.device.data_.dataId, 0U);

    Json::Value settings;
    settings["appSetting"]["b_mode"] = 2;
    ::testing::internal::CaptureStdout();
    attached.device.InitSetting(settings);
    ::testing::internal::GetCapturedStdout();

    // The low byte comes first, so 0x01020304 is stored as 04 03 02 01.
    const unsigned char* bytes = RecordBytes(attached.device.data_);
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[1], 0x03);
    EXPECT_EQ(bytes[2], 0x02);
    EXPECT_EQ(bytes[3], 0x01);
    // The word after the ID is still zero, so the copy stays within its four bytes.
    EXPECT_EQ(WordAt(attached.device.data_, 4), 0);
}

}  // namespace
}  // namespace kt9::testing
