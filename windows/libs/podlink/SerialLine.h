#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Serial lines through termios, and the list of the machine's serial ports.
namespace podlink {

// Opens the line raw (8 data bits, no parity, no flow control, no echo) at
// the given baud rate and drops anything pending. 110 with descriptor set;
// 194 for a rate the line cannot take; 190 when the port cannot be opened.
int32_t OpenSerialLine(const std::string& path, uint32_t baud, int& descriptor);
int32_t SetSerialBaud(int descriptor, uint32_t baud);
// 0 when the line's rate is not a known one.
uint32_t SerialBaud(int descriptor);
// kFlowNone or kFlowRtsCts; XON/XOFF would eat bytes of the binary frames,
// so it gives 129.
int32_t SetSerialFlowControl(int descriptor, uint8_t mode);
int32_t SendSerialBreak(int descriptor, uint32_t milliseconds);
int32_t SetSerialRts(int descriptor, bool on);

// The serial ports in the order they are numbered (port 1 first): the
// colon-separated paths of QV_SERIAL_PORTS when it is set, otherwise the
// machine's serial devices (ttyS, ttyUSB, ttyACM) in natural order.
std::vector<std::string> ListSerialPorts();

} // namespace podlink
