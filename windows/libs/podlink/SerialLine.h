#pragma once

#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

// Serial lines through termios, and the list of the machine's serial ports.
namespace podlink {

// Opens the line raw (8 data bits, no parity, no flow control, no echo) at
// the given baud rate and drops anything pending. 110 with descriptor set
// and, when before is given, the line's settings as they were; 194 for a rate
// the line cannot take; 216 when the user may not open the port; 190 when it
// cannot be opened otherwise.
int32_t OpenSerialLine(const std::string& path, uint32_t baud, int& descriptor, termios* before = nullptr);
// Gives an opened line its settings back (a port that was not the station's).
void RestoreSerialLine(int descriptor, const termios& before);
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
// True when QV_SERIAL_PORTS names the ports: each of them may be the station.
bool SerialPortsNamed();

} // namespace podlink
