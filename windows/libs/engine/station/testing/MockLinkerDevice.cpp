#include "MockLinkerDevice.h"

namespace cartridgetest {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgPointee;

MockLinkerDevice::MockLinkerDevice() {
    ON_CALL(*this, LinkGetPresence(_)).WillByDefault(DoAll(SetArgPointee<0>(1), Return(110)));
    // Current 0x80 below the threshold 0xE5, detection armed.
    ON_CALL(*this, LinkMeasurePower(_, _, _, _, _))
        .WillByDefault(DoAll(SetArgPointee<1>(0x80), SetArgPointee<2>(0x80), SetArgPointee<3>(0xE5),
                             SetArgPointee<4>(1), Return(110)));
    // Reads leave the buffer as it was, so no checksum could match them: the
    // station checks no ranges unless a test scripts it.
    ON_CALL(*this, LinkRangeCheck(_, _, _, _)).WillByDefault(Return(129));
}

MockLinkerDevice::SucceedByDefault::SucceedByDefault() {
    ::testing::DefaultValue<int32_t>::Set(110);
}

MockLinkerDevice::SucceedByDefault::~SucceedByDefault() {
    ::testing::DefaultValue<int32_t>::Clear();
}

} // namespace cartridgetest
