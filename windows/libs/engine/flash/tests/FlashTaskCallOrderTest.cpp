// Rules of the flash work queue that only a scripted station shows: the sticky
// error, the rate of cartridge checks, how fmTaskQuit ends the thread, the
// keep-alive, that nothing outside the cartridge reaches the station, and how
// far writers may run ahead of it.
#include "engine/core/LinkerType.h"
#include "engine/flash/CFlashTask.h"
#include "engine/station/CartridgeAddress.h"

#include "CartridgeTestSupport.h"
#include "Eventually.h"
#include "MockLinkerDevice.h"
#include "RecordingCallback.h"

#include "utils/threads/CMREvent.h"
#include "utils/threads/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace cartridgetest {
namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::Return;
using ::testing::SetArgPointee;

// A 4 MiB chip that any station takes without identifying it.
const char kAnyChip[] = R"(<?xml version="1.0"?>
<FlashDescriptor xmlns="http://schemas.tollwick.com/quorva/FlashDescriptor/">
  <PartName>Any 4M</PartName>
  <ID><Remapper>Any</Remapper></ID>
  <Qualification Target="QV Any"><ReleaseLevel>Qualified</ReleaseLevel></Qualification>
  <SequenceList Target="QV Any">
    <SeqReadArray><Strobe><Address base="16">0</Address><Data base="16">F0</Data></Strobe></SeqReadArray>
    <SeqProgramByte><Strobe><Address base="16">555</Address><Data base="16">A0</Data></Strobe></SeqProgramByte>
    <SeqEraseChip><Strobe><Address base="16">555</Address><Data base="16">10</Data></Strobe></SeqEraseChip>
  </SequenceList>
  <SectorList><CS>-1</CS><Sector><Size unit="KBytes">64</Size><Repeat>64</Repeat></Sector></SectorList>
</FlashDescriptor>
)";

// Runs CFlashTask against a mock station made by the factory. Tests steer the mock through
// cartridgeIn and count its presence queries and keep-alives.
class FlashTaskCallOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The descriptor names no identity the station must match, so any station accepts the
        // chip.
        settings.WriteDescriptor("any", kAnyChip);
        LinkerType::Set(LinkerType::kNotSelected);
    }
    void TearDown() override {
        // Stops the task thread before the fixture members that the mock's callbacks capture are
        // destroyed.
        task.ShutdownThread(0xFFFFFFFFul);
        LinkerType::Set(LinkerType::kNotSelected);
    }

    CLinker::DeviceFactory Factory() {
        return [this](int type, CLogger*) -> std::unique_ptr<LinkerDLLBase> {
            // Only device type 4 is built; for any other type the factory returns nullptr.
            if (type != 4) {
                return nullptr;
            }
            auto made = std::make_unique<NiceDevice>();
            // The task owns the device through the returned pointer; device is only a raw view,
            // rewritten on every factory call.
            device = made.get();
            ON_CALL(*device, LinkGetPresence(_)).WillByDefault(Invoke([this](uint8_t* present) {
                ++presenceQueries;
                *present = cartridgeIn ? 1 : 0;
                return 110;
            }));
            ON_CALL(*device, LinkNop()).WillByDefault(Invoke([this] {
                keptAlive.Signal();
                return 110;
            }));
            return made;
        };
    }

    int32_t Open() { return task.Init()->Wait(); }
    int32_t ReadAt(uint32_t address, uint32_t length = 16) {
        return task.Read(address, SharedBytes::Create(), length)->Wait();
    }
    int32_t WriteAt(uint32_t address) { return task.Write(address, SharedBytes::Copy("data", 4))->Wait(); }

    MockLinkerDevice::SucceedByDefault succeed;
    CartridgeSettings settings;
    ManualClock clock;
    Ref<EngineReporter> callback =
        Ref<EngineReporter>::Adopt(new EngineReporter(qvtest::RecordingCallback::instance(), clock));
    NiceDevice* device = nullptr;
    std::atomic<int> presenceQueries{0};
    std::atomic<bool> cartridgeIn{true};
    CMREvent keptAlive;
    // Declared last, so the callback, the clock and everything Factory captures exist before the
    // task is built.
    CFlashTask task{callback, clock, Factory()};
};

TEST_F(FlashTaskCallOrderTest, FailureIsStickyUntilTheNextInit) {
    ASSERT_EQ(Open(), 110);
    EXPECT_CALL(*device, LinkWrite(_, _, _)).WillOnce(Return(195));
    EXPECT_CALL(*device, LinkRead(_, _, _)).Times(0);
    EXPECT_EQ(WriteAt(0x1400000), 195);
    // The read completes with the write's 195 while LinkRead is expected zero times.
    EXPECT_EQ(ReadAt(0x1400000), 195) << "flushed without touching the station";
    EXPECT_EQ(task.CheckPoint()->Wait(), 195);
    ::testing::Mock::VerifyAndClearExpectations(device);

    // A fresh Init clears the stored failure, and the next read reaches the station again.
    ASSERT_EQ(Open(), 110);
    EXPECT_CALL(*device, LinkRead(_, _, _)).WillOnce(Return(110));
    EXPECT_EQ(ReadAt(0x1400000), 110);
}

TEST_F(FlashTaskCallOrderTest, CartridgeIsCheckedAtMostEveryThreeSeconds) {
    ASSERT_EQ(Open(), 110);
    // Taken after Open so that queries made during the open are not counted.
    const int atOpen = presenceQueries;
    EXPECT_EQ(ReadAt(0x1400000), 110);
    EXPECT_EQ(atOpen + 1, presenceQueries) << "the first request checks";
    clock.Advance(3000);
    EXPECT_EQ(ReadAt(0x1400000), 110);
    EXPECT_EQ(atOpen + 1, presenceQueries) << "two requests 3000 ms apart, one check";
    EXPECT_EQ(ReadAt(0x1400000), 110);
    EXPECT_EQ(atOpen + 2, presenceQueries) << "the request before was handled when the check fell due";
}

TEST_F(FlashTaskCallOrderTest, PulledCartridgeFailsEveryRequestWithoutTheStation) {
    ASSERT_EQ(Open(), 110);
    cartridgeIn = false;
    // The first request after the pull runs the check, which fails with 161.
    EXPECT_EQ(ReadAt(0x1400000), 161);
    // From then on, neither reads nor keep-alive nops reach the device.
    EXPECT_CALL(*device, LinkRead(_, _, _)).Times(0);
    EXPECT_CALL(*device, LinkNop()).Times(0);
    EXPECT_EQ(ReadAt(0x1400000), 161);
    EXPECT_EQ(task.CheckPoint()->Wait(), 161);
}

TEST_F(FlashTaskCallOrderTest, TaskQuitEndsTheThread) {
    ASSERT_EQ(Open(), 110);
    EXPECT_EQ(task.TaskQuit()->Wait(), 110);
    // The thread ends after it completes the quit request, so this polls rather than checking
    // once.
    EXPECT_TRUE(qvtest::Eventually([&] { return !task.Running(); }));
}

TEST_F(FlashTaskCallOrderTest, TaskQuitWithoutCartridgeGivesThePollErrorAndEndsTheThread) {
    ASSERT_EQ(Open(), 110);
    cartridgeIn = false;
    EXPECT_EQ(ReadAt(0x1400000), 161);
    // The station is closed without resetting it or switching the cartridge off.
    EXPECT_CALL(*device, LinkSetCartPower(0)).Times(0);
    EXPECT_CALL(*device, LinkReset()).Times(0);
    EXPECT_EQ(task.TaskQuit()->Wait(), 161);
    EXPECT_TRUE(qvtest::Eventually([&] { return !task.Running(); }));
}

TEST_F(FlashTaskCallOrderTest, TaskQuitIsFlushedLikeAnyRequestAfterAFailure) {
    ASSERT_EQ(Open(), 110);
    // ON_CALL rather than EXPECT_CALL, so every write fails with no limit on the number of calls.
    ON_CALL(*device, LinkWrite(_, _, _)).WillByDefault(Return(195));
    EXPECT_EQ(WriteAt(0x1400000), 195);
    EXPECT_EQ(task.TaskQuit()->Wait(), 195);
    // The quit is answered with the stored 195 like any other request, and the thread goes on
    // running.
    EXPECT_TRUE(task.Running());
    EXPECT_EQ(Open(), 110);
}

TEST_F(FlashTaskCallOrderTest, AddressesOutsideTheCartridgeNeverReachTheStation) {
    ASSERT_EQ(Open(), 110);
    EXPECT_CALL(*device, LinkRead(_, _, _)).Times(0);
    EXPECT_CALL(*device, LinkWrite(_, _, _)).Times(0);
    // 0x0C00000 is exactly where chip select 2's window ends.
    EXPECT_EQ(ReadAt(0x0C00000), 133) << "between the windows of chip selects 2 and 5";
    // Each refusal is followed by a fresh Open, so every case starts from an open station.
    ASSERT_EQ(Open(), 110);
    // 0x17FFFF0 + 32 runs 16 bytes past 0x1800000.
    EXPECT_EQ(ReadAt(0x17FFFF0, 32), 133) << "past the end of chip select 5's window";
    ASSERT_EQ(Open(), 110);
    // Four bytes from 0xFFFFFFFE would wrap past 2^32.
    EXPECT_EQ(WriteAt(0xFFFFFFFE), 133);
    ASSERT_EQ(Open(), 110);
    EXPECT_EQ(ReadAt(0x1400000, 0x7FFFFFFF), 133) << "refused before a buffer of that size is made";
}

TEST(CartridgeAddressTest, SpansInTheMapMayCrossIntoTheNextWindowOnly) {
    struct Case {
        uint32_t address;
        uint64_t length;
        bool inMap;
    };
    // 0xBFF000 + 0x2000 = 0xC01000, which is 0x1000 bytes into the gap after chip select 2.
    // 0x17FFFF0 + 0x10 ends exactly at 0x1800000. Chip selects 0 to 2 are adjacent, so 0xC00000
    // bytes from 0 stay in the map.
    const Case cases[] = {
        {0x3FF000, 0x2000, true},                                  // chip select 0 into 1
        {0xBFF000, 0x2000, false},                                 // chip select 2 into the gap
        {0x17FFFF0, 0x10, true},                                   // the very end of chip select 5
        {0x17FFFF0, 0x11, false},                                  // one byte past it
        {0x1400000, 0x7FFFFFFF, false}, {0xFFFFFFF0, 0x20, false}, // past the last address
        {0x0, 0xC00000, true},                                     // chip selects 0, 1 and 2 whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.address << " + " << c.length);
        // The length is 64 bits, so 0xFFFFFFF0 + 0x20 is passed without wrapping and must be
        // judged out of map on its own.
        EXPECT_EQ(c.inMap, CartridgeAddress::SpanInMap(c.address, c.length));
    }
}

TEST_F(FlashTaskCallOrderTest, ReadAtTheSecondWindowSelectsChipSelectOneAtOffsetZero) {
    ASSERT_EQ(Open(), 110);
    EXPECT_CALL(*device, LinkSendCommandSeq(_, _, 1)).Times(::testing::AtLeast(1));
    // Address 0x400000 becomes chip select 1, selected by the command sequence, and the read is at
    // offset 0 within it.
    EXPECT_CALL(*device, LinkRead(0, 16, _)).WillOnce(Return(110));
    EXPECT_EQ(ReadAt(0x400000), 110);
}

TEST_F(FlashTaskCallOrderTest, IdleStationIsKeptAwakeEverySecond) {
    ASSERT_EQ(Open(), 110);
    clock.Advance(CFlashTask::kKeepAliveMs);
    // The clock advance triggers the keep-alive, but the thread runs in real time, so the event is
    // awaited for up to 5000 ms.
    EXPECT_TRUE(keptAlive.IsSignalled(5000));
}

// A writer runs at most kWriteQueueLimit ahead of the station; once it has had
// to wait, it goes on only when half of that is written, not after every
// block (each block would otherwise wake it).
TEST_F(FlashTaskCallOrderTest, AWriterAtTheQueueLimitWaitsUntilHalfOfItIsWritten) {
    ASSERT_EQ(Open(), 110);
    constexpr uint32_t kBlock = 4096;
    constexpr int kLimitBlocks = CFlashTask::kWriteQueueLimit / kBlock;
    constexpr int kResumeBlocks = CFlashTask::kWriteQueueResume / kBlock;
    std::mutex lock;
    std::condition_variable changed;
    int permits = 0;
    std::atomic<int> written{0};
    // Each device write blocks until it is given a permit, so the test decides exactly how many
    // blocks the station has finished.
    ON_CALL(*device, LinkWrite(_, _, _)).WillByDefault(Invoke([&](uint32_t, uint32_t, const uint8_t*) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return permits > 0; });
        --permits;
        ++written;
        return 110;
    }));
    const auto allow = [&](int count) {
        std::lock_guard<std::mutex> guard(lock);
        permits += count;
        changed.notify_all();
    };
    std::atomic<int> posted{0};
    std::thread writer([&] {
        for (int index = 0; index < 2 * kLimitBlocks; ++index) {
            // index % 1024 keeps every block within the 4 MiB after 0x1400000, since 1024 × 4096 =
            // 4 MiB. The writer never waits for results, so only the queue budget can hold it
            // back.
            task.Write(0x1400000 + (index % 1024) * kBlock, SharedBytes::Create(kBlock));
            ++posted;
        }
    });
    // The block in flight stays counted until it completes, so kLimitBlocks posts fill the budget.
    EXPECT_TRUE(qvtest::Eventually([&] { return posted == kLimitBlocks; }));
    // One block short of half: the writer still waits.
    allow(kLimitBlocks - kResumeBlocks - 1);
    EXPECT_TRUE(qvtest::Eventually([&] { return written == kLimitBlocks - kResumeBlocks - 1; }));
    // Eventually is expected to time out here: in 100 ms the writer must not post again.
    EXPECT_FALSE(qvtest::Eventually([&] { return posted > kLimitBlocks; }, std::chrono::milliseconds(100)));
    // Half written: it fills the queue again.
    allow(1);
    // With kResumeBlocks queued, the writer wakes and posts until the queue is full again, which
    // is kLimitBlocks − kResumeBlocks more.
    EXPECT_TRUE(qvtest::Eventually([&] { return posted == kLimitBlocks + kLimitBlocks - kResumeBlocks; }));
    // More permits than there are writes left, so no write ever blocks again.
    allow(2 * kLimitBlocks);
    writer.join();
    // The check point comes after every queued write, so all of them are done before the count is
    // compared.
    EXPECT_EQ(task.CheckPoint()->Wait(), 110);
    EXPECT_EQ(written, 2 * kLimitBlocks);
}

// As the engine goes the queue closes: the write in flight is finished, every
// one queued behind it completes with 240 without reaching the station, and
// so does every later request.
TEST_F(FlashTaskCallOrderTest, ClosingFinishesTheRequestInFlightAndFailsTheRestWith240) {
    ASSERT_EQ(Open(), 110);
    CMREvent inFlight;
    CMREvent release;
    std::atomic<int> written{0};
    ON_CALL(*device, LinkWrite(_, _, _)).WillByDefault(Invoke([&](uint32_t, uint32_t, const uint8_t*) {
        inFlight.Signal();
        // The first write holds the thread until release, for at most 10000 ms.
        release.IsSignalled(10000);
        ++written;
        return 110;
    }));
    std::vector<Ref<FlashRequest>> queued;
    for (int index = 0; index < 50; ++index) {
        queued.push_back(task.Write(0x1400000 + index * 4096u, SharedBytes::Create(4096)));
    }
    ASSERT_TRUE(inFlight.IsSignalled(10000));
    // Close waits for the write in flight, so it runs on its own thread while the test watches.
    std::thread closing([this] { task.Close(); });
    // The close is under way before the write in flight ends.
    EXPECT_TRUE(qvtest::Eventually([&] { return task.Write(0x1400000, SharedBytes::Create(16))->result() == 240; }));
    release.Signal();
    closing.join();
    EXPECT_EQ(queued.front()->Wait(), 110);
    for (size_t index = 1; index < queued.size(); ++index) {
        EXPECT_EQ(queued[index]->Wait(), 240) << index;
    }
    EXPECT_EQ(written, 1);
    EXPECT_EQ(ReadAt(0x1400000), 240) << "nothing opens the station again";
    EXPECT_FALSE(task.Running());
    EXPECT_FALSE(task.StationOpen());
}

TEST_F(FlashTaskCallOrderTest, StoppingCompletesWhatIsQueuedAndTheNextRequestStartsAgain) {
    ASSERT_EQ(Open(), 110);
    std::vector<Ref<FlashRequest>> queued;
    for (int index = 0; index < 200; ++index) {
        queued.push_back(task.Read(0x1400000, SharedBytes::Create(), 16));
    }
    task.ShutdownThread(0xFFFFFFFFul);
    EXPECT_FALSE(task.Running());
    for (const Ref<FlashRequest>& request : queued) {
        const int32_t result = request->Wait();
        // Each queued read either ran and gave 110 or was completed with 240; none is left
        // waiting.
        EXPECT_TRUE(result == 110 || result == 240) << result;
    }
    EXPECT_FALSE(task.StationOpen());
    // After the shutdown, a new Init starts the thread and opens the station again.
    EXPECT_EQ(Open(), 110);
}

} // namespace
} // namespace cartridgetest
