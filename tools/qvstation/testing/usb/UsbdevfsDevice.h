#pragma once

#include "UsbStationShape.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

// The device file of an emulated USB device in a umockdev testbed, and the
// usbdevfs requests libusb makes on it, answered the way the kernel answers
// them: capabilities, the kernel driver on the bulk interface and taking it
// away, claiming, bulk URBs submitted, reaped and discarded, and the device
// leaving with URBs in flight.
//
// What the device does with the bytes the host sends is its function's
// business (the out handler); the function queues its answers, and each
// answer ends an IN transfer as the short packet that closes it would.
//
// umockdev gives the host a plain file for the device, which is always ready
// to poll, so libusb would spin on its reaps. The device file is made a FIFO
// instead that is kept full (not writable) while nothing can be reaped and
// drained once something can: libusb's poll for POLLOUT then waits as it
// would on the kernel's device file.
//
// The ioctls are answered on the testbed's thread; every public call may come
// from any thread.
namespace qvstation {

class UsbdevfsDevice {
public:
    // Called with the device and the bytes of each bulk OUT transfer, on the
    // testbed's thread, without the device's lock held.
    using OutHandler = std::function<void(UsbdevfsDevice&, std::vector<uint8_t>)>;

    UsbdevfsDevice(UsbStationShape shape, uint8_t address, OutHandler out);
    // Stops answering; the host must have closed the device file before.
    ~UsbdevfsDevice();
    UsbdevfsDevice(const UsbdevfsDevice&) = delete;
    UsbdevfsDevice& operator=(const UsbdevfsDevice&) = delete;

    // Answers the requests on the device file at node (/dev/bus/usb/...),
    // which the testbed already has. False with error set.
    bool Attach(UMockdevTestbed* testbed, const std::string& node, std::string& error);
    // An answer of the function, for the next IN transfers.
    void QueueAnswer(std::vector<uint8_t> answer);
    // The device leaves: URBs in flight end as the kernel ends them, with
    // ESHUTDOWN, and every later request but a reap fails with ENODEV.
    void Disconnect();

    bool KernelDriverBound() const;
    bool Claimed() const;
    // IN transfers the host has submitted that wait for an answer.
    size_t InTransfersWaiting() const;

private:
    // One opened device file: its URBs in flight and those ready to reap.
    struct Client {
        std::deque<UMockdevIoctlData*> waitingIn;
        std::deque<UMockdevIoctlData*> reapable;
    };
    struct Result {
        long value = 0;
        int error = 0;
    };

    static int OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    static void OnClientVanished(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    Result Handle(UMockdevIoctlClient* client, std::vector<uint8_t>& out);
    Result HandleGone(unsigned long request, UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    Result GetDriver(UMockdevIoctlData* argument);
    Result DriverControl(UMockdevIoctlData* argument);
    static unsigned int InterfaceOf(UMockdevIoctlData* argument, size_t length);
    Result Claim(UMockdevIoctlClient* client, unsigned int interface, bool takeFromDriver);
    Result Release(UMockdevIoctlClient* client, unsigned int interface);
    Result Submit(UMockdevIoctlClient* client, UMockdevIoctlData* argument, std::vector<uint8_t>& out);
    Result Reap(Client& state, UMockdevIoctlData* argument);
    Result Discard(Client& state, UMockdevIoctlData* argument);
    void FillInTransfers();
    void SignalReadiness();
    void Forget(Client& state);

    const UsbStationShape m_shape;
    const uint8_t m_address;
    const OutHandler m_out;
    UMockdevTestbed* m_testbed = nullptr;
    UMockdevIoctlBase* m_handler = nullptr;
    std::string m_node;
    int m_ready = -1; // our end of the device file's FIFO

    mutable std::mutex m_lock;
    std::map<UMockdevIoctlClient*, Client> m_clients;
    std::deque<std::vector<uint8_t>> m_answers;
    bool m_driverBound;
    UMockdevIoctlClient* m_claimedBy = nullptr;
    bool m_gone = false;
};

} // namespace qvstation
