// Raw read and write throughput of the device library against the emulator
// (fast timing), over the USB socket and the serial pseudo-terminal. The
// 4096-byte echo beside them is the link's own ceiling: no chip work, the
// same bytes each way. These are the limits later cartridge benchmarks are
// compared with.
#include "ByteByByteChip.h"
#include "StationProcess.h"
#include "TemporaryFolder.h"

#include "podlink/CPodLinkB.h"
#include "podlink/LinkerTypes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Every operation moves one block of this size, and the bytes reported are iterations times it.
constexpr uint32_t kBlock = 4096;
// 4 MiB: the wrap of the running address, so 1024 blocks (4194304 / 4096) are visited in turn
// before it returns to 0.
constexpr uint32_t kChipSize = 0x400000;

// One emulator per link kind, started on first use and kept for the run.
class BenchStation {
public:
    // The variable is set before APIOpen so the device library finds this emulator; each step
    // joins m_ready, and once one fails the rest are skipped by short-circuiting.
    explicit BenchStation(bool serial) {
        const std::string cartridge =
            m_folder.Write("c.xml", "<cartridge><chip cs=\"5\" model=\"AM29F032B\" data=\"c.bin\"/></cartridge>");
        std::vector<std::string> arguments = {"--cartridge", cartridge, "--timing", "fast"};
        if (serial) {
            const std::string line = m_folder.File("line");
            setenv("QV_SERIAL_PORTS", line.c_str(), 1);
            arguments.insert(arguments.end(), {"--link", "serial", "--serial", line});
        } else {
            const std::string socket = m_folder.File("usb.sock");
            setenv("QV_USB_STATION", socket.c_str(), 1);
            arguments.insert(arguments.end(), {"--socket", socket});
        }
        std::string error;
        m_ready = m_process.Start(arguments, error);
        m_link = std::make_unique<CPodLinkB>(nullptr, serial ? CPodLinkB::kSerial : CPodLinkB::kUsb);
        int32_t port = 0;
        uint32_t baud = 0;
        // Only the serial link discovers its port and baud before the cartridge is powered; on USB
        // that call is skipped.
        m_ready = m_ready && m_link->APIOpen() == 110 && (!serial || m_link->DiscoverComPort(&port, &baud) == 110) &&
                  m_link->LinkSetCartPower(1) == 110 && LoadSequences();
    }

    bool Ready() const { return m_ready; }
    LinkerDLLBase& Link() { return *m_link; }

private:
    // Clears the station's sequences before loading read-array and program-byte into their slots,
    // then resets; no erase sequence is loaded, and no case here erases.
    bool LoadSequences() {
        const auto readArray = bytebybyte::ReadArray();
        const auto program = bytebybyte::ProgramByte();
        return m_link->LinkClearSequences() == 110 &&
               m_link->LinkSendCommandSeq(podlink::kSlotReadArray, &readArray, 5) == 110 &&
               m_link->LinkSendCommandSeq(podlink::kSlotProgramByte, &program, 5) == 110 && m_link->LinkReset() == 110;
    }

    qvtest::TemporaryFolder m_folder;
    qvstation::StationProcess m_process;
    std::unique_ptr<CPodLinkB> m_link;
    bool m_ready = false;
};

// Both statics are constructed on the first call whichever link is asked for, so both emulators
// start then and each sets its own environment variable.
BenchStation& Station(bool serial) {
    static BenchStation usb(false);
    static BenchStation line(true);
    return serial ? line : usb;
}

// Byte index*13 kept to its low eight bits: index 20 gives 260, stored as 4; the pattern repeats
// every 256 bytes.
std::vector<uint8_t> Pattern() {
    std::vector<uint8_t> block(kBlock);
    for (uint32_t index = 0; index < kBlock; ++index) {
        block[index] = static_cast<uint8_t>(index * 13);
    }
    return block;
}

enum class Operation { Echo, Read, Write };

void LinkThroughput(benchmark::State& state, bool serial, Operation operation) {
    BenchStation& station = Station(serial);
    if (!station.Ready()) {
        state.SkipWithError("the emulator did not start");
        return;
    }
    // back receives the echoed or read bytes; they are not compared with block.
    const std::vector<uint8_t> block = Pattern();
    std::vector<uint8_t> back(kBlock);
    uint32_t address = 0;
    for (auto _ : state) {
        int32_t status = 110;
        switch (operation) {
        case Operation::Echo:
            status = station.Link().LinkEcho(kBlock, block.data(), back.data());
            break;
        case Operation::Read:
            status = station.Link().LinkRead(address, kBlock, back.data());
            break;
        case Operation::Write:
            // Programming the same pattern again changes nothing, so every
            // pass is a full, verified program of the block.
            status = station.Link().LinkWrite(address, kBlock, block.data());
            break;
        }
        if (status != 110) {
            state.SkipWithError("the link failed");
            return;
        }
        // Echo ignores the address; read and write walk the chip and wrap to 0 after the last
        // block at 0x3FF000.
        address = (address + kBlock) % kChipSize;
    }
    // Not reached after a failure, since the loop returns before it.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}

// Real time counts the wall clock, including the wait on the emulator process, not only this
// process's CPU time.
BENCHMARK_CAPTURE(LinkThroughput, UsbEchoBaseline, false, Operation::Echo)->UseRealTime();
BENCHMARK_CAPTURE(LinkThroughput, UsbRead, false, Operation::Read)->UseRealTime();
BENCHMARK_CAPTURE(LinkThroughput, UsbWrite, false, Operation::Write)->UseRealTime();
BENCHMARK_CAPTURE(LinkThroughput, SerialEchoBaseline, true, Operation::Echo)->UseRealTime();
BENCHMARK_CAPTURE(LinkThroughput, SerialRead, true, Operation::Read)->UseRealTime();
BENCHMARK_CAPTURE(LinkThroughput, SerialWrite, true, Operation::Write)->UseRealTime();

} // namespace

// Supplies main, which runs every case registered above.
BENCHMARK_MAIN();
