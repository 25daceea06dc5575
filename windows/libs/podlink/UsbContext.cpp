#include "UsbContext.h"

#include <libusb.h>

namespace podlink {

std::unique_ptr<UsbContext> UsbContext::Create() {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS) {
        return nullptr;
    }
    // libusb's own messages would go to standard error; the library logs
    // what matters itself.
    libusb_set_option(context, LIBUSB_OPTION_LOG_LEVEL, LIBUSB_LOG_LEVEL_NONE);
    return std::unique_ptr<UsbContext>(new UsbContext(context));
}

UsbContext::~UsbContext() {
    libusb_exit(m_context);
}

} // namespace podlink
