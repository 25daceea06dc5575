/*
 * Emulates the kernel's usbdevfs side of a USB device for libusb inside a umockdev testbed. Attach
 * turns the device node into a FIFO and registers an ioctl handler; each ioctl passes through
 * OnIoctl to Handle, which dispatches on the request under m_lock and keeps URB queues per client.
 * OUT URBs complete at once, and their bytes reach the out handler after the ioctl is completed
 * and the lock released. IN URBs wait until QueueAnswer supplies bytes, which FillInTransfers
 * copies in. After each change SignalReadiness drains or fills the FIFO, so the host's poll
 * reports exactly when something can be reaped.
 */
#include "UsbdevfsDevice.h"

#include <umockdev.h>

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace qvstation {
namespace {

// What a current kernel offers; libusb sends a whole transfer as one URB and
// reaps what a device that left had in flight.
constexpr uint32_t kCapabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                   USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;

// The memory an ioctl's argument points to, copied from the host; changes go
// back when the ioctl completes.
UMockdevIoctlData* Resolve(UMockdevIoctlData* argument, size_t length) {
    return umockdev_ioctl_data_resolve(argument, 0, length, nullptr);
}

usbdevfs_urb& UrbOf(UMockdevIoctlData* urb) {
    return *reinterpret_cast<usbdevfs_urb*>(urb->data);
}

UMockdevIoctlData* UrbBuffer(UMockdevIoctlData* urb) {
    const usbdevfs_urb& fields = UrbOf(urb);
    // Resolves the pointer held in the URB's buffer field, so the host's transfer buffer becomes
    // reachable; a negative buffer_length is treated as 0.
    return umockdev_ioctl_data_resolve(urb, offsetof(usbdevfs_urb, buffer),
                                       static_cast<size_t>(std::max(fields.buffer_length, 0)), nullptr);
}

} // namespace

// The kernel driver counts as bound from the start whenever the shape names one.
UsbdevfsDevice::UsbdevfsDevice(UsbStationShape shape, uint8_t address, OutHandler out)
    : m_shape(std::move(shape)),
      m_address(address),
      m_out(std::move(out)),
      m_driverBound(!m_shape.kernelDriver.empty()) {}

UsbdevfsDevice::~UsbdevfsDevice() {
    // The handler is detached and its signals disconnected before the URB references are dropped,
    // so no callback can touch the queues while they are emptied; m_handler is null if Attach
    // failed or never ran.
    if (m_handler != nullptr) {
        umockdev_testbed_detach_ioctl(m_testbed, m_node.c_str(), nullptr);
        g_signal_handlers_disconnect_by_data(m_handler, this);
        g_object_unref(m_handler);
    }
    std::lock_guard lock(m_lock);
    for (auto& [client, state] : m_clients) {
        Forget(state);
    }
    if (m_ready >= 0) {
        close(m_ready);
    }
}

bool UsbdevfsDevice::Attach(UMockdevTestbed* testbed, const std::string& node, std::string& error) {
    m_testbed = testbed;
    m_node = node;
    gchar* root = umockdev_testbed_get_root_dir(testbed);
    const std::string file = std::string(root) + node;
    g_free(root);
    struct stat status {};
    // Replaces the testbed's device file with a FIFO that keeps the same permission bits. The end
    // kept here is read-write and non-blocking: opening it does not wait for a peer, and
    // SignalReadiness can fill and drain it without blocking.
    if (stat(file.c_str(), &status) != 0 || unlink(file.c_str()) != 0 ||
        mkfifo(file.c_str(), status.st_mode & 07777) != 0 ||
        (m_ready = open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0) {
        error = "cannot make " + file + " a FIFO: " + std::strerror(errno);
        return false;
    }
    // With no clients nothing can be reaped, so this fills the FIFO before any host opens it.
    SignalReadiness();
    m_handler = umockdev_ioctl_base_new();
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(&UsbdevfsDevice::OnIoctl), this);
    g_signal_connect(m_handler, "client-vanished", G_CALLBACK(&UsbdevfsDevice::OnClientVanished), this);
    GError* failure = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed, node.c_str(), m_handler, &failure)) {
        error = std::string("cannot answer the requests on ") + node + ": " + failure->message;
        g_error_free(failure);
        g_object_unref(m_handler);
        // Clearing m_handler keeps the destructor from detaching a handler that was never
        // attached; m_ready stays open until the destructor closes it.
        m_handler = nullptr;
        return false;
    }
    return true;
}

int UsbdevfsDevice::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* device = static_cast<UsbdevfsDevice*>(self);
    std::vector<uint8_t> out;
    const Result result = device->Handle(client, out);
    // The ioctl is completed before the out handler runs, and Handle's lock is already released.
    // The handler may therefore call QueueAnswer, which takes m_lock again.
    umockdev_ioctl_client_complete(client, result.value, result.error);
    if (!out.empty()) {
        device->m_out(*device, std::move(out));
    }
    return TRUE;
}

void UsbdevfsDevice::OnClientVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* device = static_cast<UsbdevfsDevice*>(self);
    std::lock_guard lock(device->m_lock);
    const auto found = device->m_clients.find(client);
    if (found != device->m_clients.end()) {
        // A vanished client's URB references are dropped and its entry is removed.
        device->Forget(found->second);
        device->m_clients.erase(found);
    }
    // Closing the device file releases what it had claimed.
    if (device->m_claimedBy == client) {
        device->m_claimedBy = nullptr;
    }
    // Readiness is worked out again without that client's reapable URBs.
    device->SignalReadiness();
}

UsbdevfsDevice::Result UsbdevfsDevice::Handle(UMockdevIoctlClient* client, std::vector<uint8_t>& out) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    std::lock_guard lock(m_lock);
    // operator[] creates the client's empty queues on its first ioctl.
    Client& state = m_clients[client];
    Result result;
    if (m_gone) {
        result = HandleGone(request, client, argument);
    } else if (request == USBDEVFS_GET_CAPABILITIES) {
        *reinterpret_cast<uint32_t*>(Resolve(argument, sizeof(uint32_t))->data) = kCapabilities;
    } else if (request == USBDEVFS_CONNECTINFO) {
        auto& info = *reinterpret_cast<usbdevfs_connectinfo*>(Resolve(argument, sizeof(usbdevfs_connectinfo))->data);
        info.devnum = m_address;
        info.slow = 0;
    } else if (request == USBDEVFS_GETDRIVER) {
        result = GetDriver(argument);
    } else if (request == USBDEVFS_IOCTL) {
        result = DriverControl(argument);
    } else if (request == USBDEVFS_DISCONNECT_CLAIM) {
        result = Claim(client, InterfaceOf(argument, sizeof(usbdevfs_disconnect_claim)), true);
    } else if (request == USBDEVFS_CLAIMINTERFACE) {
        result = Claim(client, InterfaceOf(argument, sizeof(unsigned int)), false);
    } else if (request == USBDEVFS_RELEASEINTERFACE) {
        result = Release(client, InterfaceOf(argument, sizeof(unsigned int)));
    } else if (request == USBDEVFS_SETINTERFACE || request == USBDEVFS_SETCONFIGURATION ||
               request == USBDEVFS_CLEAR_HALT || request == USBDEVFS_RESETEP) {
        // These are accepted with no effect on any state kept here.
        result = {};
    } else if (request == USBDEVFS_SUBMITURB) {
        result = Submit(client, argument, out);
    } else if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
        result = Reap(state, argument);
    } else if (request == USBDEVFS_DISCARDURB) {
        result = Discard(state, argument);
    } else {
        // Any other request fails with ENOTTY, as an ioctl the driver does not know would.
        result = {-1, ENOTTY};
    }
    // A request may add or remove reapable URBs, so the FIFO is adjusted after each one.
    SignalReadiness();
    return result;
}

// After the device left, only what was in flight can still be reaped.
UsbdevfsDevice::Result UsbdevfsDevice::HandleGone(unsigned long request, UMockdevIoctlClient* client,
                                                  UMockdevIoctlData* argument) {
    Client& state = m_clients[client];
    // A reap succeeds only while URBs from before the disconnect remain; after that it too gets
    // ENODEV.
    if ((request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) && !state.reapable.empty()) {
        return Reap(state, argument);
    }
    if (request == USBDEVFS_DISCARDURB) {
        const Result discarded = Discard(state, argument);
        // EINVAL from Discard passes through; any other outcome becomes ENODEV.
        return discarded.error == EINVAL ? discarded : Result{-1, ENODEV};
    }
    return {-1, ENODEV};
}

UsbdevfsDevice::Result UsbdevfsDevice::GetDriver(UMockdevIoctlData* argument) {
    auto& driver = *reinterpret_cast<usbdevfs_getdriver*>(Resolve(argument, sizeof(usbdevfs_getdriver))->data);
    // Only the bulk interface can have a driver, and only while it is bound; ENODATA means no
    // driver.
    if (driver.interface != m_shape.BulkInterface() || !m_driverBound) {
        return {-1, ENODATA};
    }
    // snprintf cuts a long name to fit the field and always terminates it.
    std::snprintf(driver.driver, sizeof(driver.driver), "%s", m_shape.kernelDriver.c_str());
    return {};
}

// USBDEVFS_IOCTL carries the requests to a kernel driver: let go of the
// interface (DISCONNECT), take it again (CONNECT).
UsbdevfsDevice::Result UsbdevfsDevice::DriverControl(UMockdevIoctlData* argument) {
    const auto& command = *reinterpret_cast<usbdevfs_ioctl*>(Resolve(argument, sizeof(usbdevfs_ioctl))->data);
    if (command.ifno != m_shape.BulkInterface()) {
        // An interface below the bulk one exists but has no driver (ENODATA); one above it does
        // not exist (EINVAL).
        return {-1, command.ifno < m_shape.BulkInterface() ? ENODATA : EINVAL};
    }
    if (command.ioctl_code == static_cast<int>(USBDEVFS_DISCONNECT)) {
        if (!m_driverBound) {
            return {-1, ENODATA};
        }
        m_driverBound = false;
        return {};
    }
    if (command.ioctl_code == static_cast<int>(USBDEVFS_CONNECT)) {
        // Reconnecting binds the driver again only if the shape names one and no client holds the
        // interface.
        m_driverBound = !m_shape.kernelDriver.empty() && m_claimedBy == nullptr;
        return {};
    }
    return {-1, ENOTTY};
}

// The interface number at the start of a claim's or release's argument.
unsigned int UsbdevfsDevice::InterfaceOf(UMockdevIoctlData* argument, size_t length) {
    // The whole argument length is resolved, but only the leading unsigned int is read;
    // usbdevfs_disconnect_claim starts with the interface number.
    return *reinterpret_cast<const unsigned int*>(Resolve(argument, length)->data);
}

// Only the bulk interface is followed; claiming the interface before it (when
// the shape has one) succeeds and changes nothing.
UsbdevfsDevice::Result UsbdevfsDevice::Claim(UMockdevIoctlClient* client, unsigned int interface, bool takeFromDriver) {
    if (interface > m_shape.BulkInterface()) {
        return {-1, ENOENT};
    }
    if (interface != m_shape.BulkInterface()) {
        return {};
    }
    // A client that already holds the interface may claim it again.
    if (m_claimedBy != nullptr && m_claimedBy != client) {
        return {-1, EBUSY};
    }
    // A plain claim fails while the driver is bound; with takeFromDriver (DISCONNECT_CLAIM) the
    // driver is unbound and the claim made in one step.
    if (m_driverBound && !takeFromDriver) {
        return {-1, EBUSY};
    }
    m_driverBound = false;
    m_claimedBy = client;
    return {};
}

UsbdevfsDevice::Result UsbdevfsDevice::Release(UMockdevIoctlClient* client, unsigned int interface) {
    if (interface > m_shape.BulkInterface()) {
        return {-1, ENOENT};
    }
    if (interface != m_shape.BulkInterface()) {
        return {};
    }
    // Only the holder can release the interface; any other client gets EINVAL.
    if (m_claimedBy != client) {
        return {-1, EINVAL};
    }
    m_claimedBy = nullptr;
    return {};
}

UsbdevfsDevice::Result UsbdevfsDevice::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* argument,
                                              std::vector<uint8_t>& out) {
    UMockdevIoctlData* urb = Resolve(argument, sizeof(usbdevfs_urb));
    usbdevfs_urb& fields = UrbOf(urb);
    const bool in = fields.endpoint == m_shape.inEndpoint;
    // Example with the default shape: endpoint 0x81 is IN and 0x02 is OUT; any other endpoint, or
    // a type other than bulk, gets ENOENT.
    if (fields.type != USBDEVFS_URB_TYPE_BULK || (!in && fields.endpoint != m_shape.outEndpoint)) {
        return {-1, ENOENT};
    }
    // The kernel claims a free interface for the first URB; one another
    // driver or program holds is refused.
    if (m_driverBound || (m_claimedBy != nullptr && m_claimedBy != client)) {
        return {-1, EBUSY};
    }
    m_claimedBy = client;
    // This reference keeps the URB's data alive in the client's queues until Reap or Forget drops
    // it.
    g_object_ref(urb);
    Client& state = m_clients[client];
    if (in) {
        state.waitingIn.push_back(urb);
        // An answer that is already queued can complete this IN URB before the ioctl returns.
        FillInTransfers();
        return {};
    }
    const UMockdevIoctlData* buffer = UrbBuffer(urb);
    // The OUT URB completes at once with its full length; OnIoctl passes the copied bytes to the
    // out handler.
    out.assign(buffer->data, buffer->data + buffer->data_len);
    fields.actual_length = fields.buffer_length;
    fields.status = 0;
    state.reapable.push_back(urb);
    return {};
}

UsbdevfsDevice::Result UsbdevfsDevice::Reap(Client& state, UMockdevIoctlData* argument) {
    if (state.reapable.empty()) {
        // Both reap variants return EAGAIN rather than block; the host waits for the FIFO to
        // become writable before it reaps.
        return {-1, EAGAIN};
    }
    // Each client's URBs are reaped in the order they completed.
    UMockdevIoctlData* urb = state.reapable.front();
    state.reapable.pop_front();
    // The host's pointer variable is made to point at its own URB, with the
    // status and data filled in here.
    umockdev_ioctl_data_set_ptr(Resolve(argument, sizeof(void*)), 0, urb);
    g_object_unref(urb);
    return {};
}

UsbdevfsDevice::Result UsbdevfsDevice::Discard(Client& state, UMockdevIoctlData* argument) {
    // The argument is the URB's address itself.
    const auto address = *reinterpret_cast<const gulong*>(argument->data);
    const auto found = std::find_if(state.waitingIn.begin(), state.waitingIn.end(),
                                    [&](UMockdevIoctlData* urb) { return urb->client_addr == address; });
    if (found == state.waitingIn.end()) {
        return {-1, EINVAL}; // done already: the host reaps it
    }
    // A discarded URB ends as a cancelled one does, with -ENOENT and no data, and it still has to
    // be reaped.
    UrbOf(*found).status = -ENOENT;
    UrbOf(*found).actual_length = 0;
    state.reapable.push_back(*found);
    state.waitingIn.erase(found);
    return {};
}

void UsbdevfsDevice::QueueAnswer(std::vector<uint8_t> answer) {
    std::lock_guard lock(m_lock);
    // An empty answer is dropped, and so is any answer after Disconnect.
    if (m_gone || answer.empty()) {
        return;
    }
    m_answers.push_back(std::move(answer));
    FillInTransfers();
    SignalReadiness();
}

// Each answer ends the IN transfer it lands in, as its closing short packet
// would; one longer than the transfer fills it and goes on in the next. A
// transfer that is not a whole number of packets overflows when a full
// packet does not fit.
void UsbdevfsDevice::FillInTransfers() {
    // Clients are visited in map order, so one client's waiting URBs take the answers before
    // another's.
    for (auto& [client, state] : m_clients) {
        while (!state.waitingIn.empty() && !m_answers.empty()) {
            UMockdevIoctlData* urb = state.waitingIn.front();
            usbdevfs_urb& fields = UrbOf(urb);
            std::vector<uint8_t>& answer = m_answers.front();
            const size_t room = static_cast<size_t>(std::max(fields.buffer_length, 0));
            const size_t count = std::min(room, answer.size());
            // Example with packetSize 64 and a 100-byte answer: a 64-byte URB takes 64 bytes and
            // leaves 36 bytes for the next URB. A 96-byte URB overflows, because 96 % 64 != 0, and
            // the answer stays whole for the next URB. A 128-byte URB ends with all 100 bytes.
            if (answer.size() > room && room % m_shape.packetSize != 0) {
                fields.status = -EOVERFLOW;
                fields.actual_length = 0;
            } else {
                std::copy_n(answer.begin(), count, UrbBuffer(urb)->data);
                answer.erase(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(count));
                fields.status = 0;
                fields.actual_length = static_cast<int>(count);
            }
            // An answer is removed only once all of its bytes have been delivered.
            if (answer.empty()) {
                m_answers.pop_front();
            }
            state.reapable.push_back(urb);
            state.waitingIn.pop_front();
        }
    }
}

void UsbdevfsDevice::Disconnect() {
    std::lock_guard lock(m_lock);
    m_gone = true;
    // Answers not yet delivered are lost.
    m_answers.clear();
    for (auto& [client, state] : m_clients) {
        for (UMockdevIoctlData* urb : state.waitingIn) {
            // Waiting IN URBs end with -ESHUTDOWN and become reapable; OUT URBs had already
            // completed when they were submitted.
            UrbOf(urb).status = -ESHUTDOWN;
            UrbOf(urb).actual_length = 0;
            state.reapable.push_back(urb);
        }
        state.waitingIn.clear();
    }
    SignalReadiness();
}

// The host's poll sees the device file writable exactly when it has
// something to reap. (The kernel also reports a device that left; libusb then
// stops polling it. A FIFO cannot say that, so after the URBs in flight are
// reaped the device file stays quiet, and new URBs fail at once.)
void UsbdevfsDevice::SignalReadiness() {
    if (m_ready < 0) {
        return;
    }
    const bool ready = std::any_of(m_clients.begin(), m_clients.end(),
                                   [](const auto& entry) { return !entry.second.reapable.empty(); });
    // Reading until the FIFO is empty makes it writable, so poll reports POLLOUT; writing until a
    // write fails fills it, so POLLOUT stops. Both loops end because m_ready is non-blocking.
    uint8_t block[4096] = {};
    if (ready) {
        while (read(m_ready, block, sizeof(block)) > 0) {
        }
    } else {
        while (write(m_ready, block, sizeof(block)) > 0) {
        }
    }
}

void UsbdevfsDevice::Forget(Client& state) {
    for (UMockdevIoctlData* urb : state.waitingIn) {
        // Drops the references Submit took.
        g_object_unref(urb);
    }
    for (UMockdevIoctlData* urb : state.reapable) {
        g_object_unref(urb);
    }
    state.waitingIn.clear();
    state.reapable.clear();
}

bool UsbdevfsDevice::KernelDriverBound() const {
    std::lock_guard lock(m_lock);
    return m_driverBound;
}

bool UsbdevfsDevice::Claimed() const {
    std::lock_guard lock(m_lock);
    return m_claimedBy != nullptr;
}

size_t UsbdevfsDevice::InTransfersWaiting() const {
    std::lock_guard lock(m_lock);
    size_t waiting = 0;
    for (const auto& [client, state] : m_clients) {
        waiting += state.waitingIn.size();
    }
    return waiting;
}

} // namespace qvstation
