#pragma once

#include "podlink/LinkerTypes.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

// The 4 MiB AM29F032B programmed byte by byte (verified) and erased whole:
// the descriptor the engine's benchmarks load in place of the shipped one
// (which also has the chip's faster multi-byte write), and the very same
// sequences for the raw device library's baselines, so that both sides of a
// ratio make the station do the same work.
namespace bytebybyte {

inline constexpr char kDescriptor[] = R"(<?xml version="1.0"?>
<FlashDescriptor xmlns="http://schemas.tollwick.com/quorva/FlashDescriptor/">
  <PartName>AM29F032B byte by byte</PartName>
  <ID>
    <GetMfg><Address base="16">0</Address><Data base="16">01</Data></GetMfg>
    <GetPart><Address base="16">1</Address><Data base="16">41</Data></GetPart>
  </ID>
  <Qualification Target="QV Any"><ReleaseLevel>Qualified</ReleaseLevel></Qualification>
  <SequenceList Target="QV Any">
    <SeqGetID>
      <Strobe><Address base="16">555</Address><Data base="16">AA</Data></Strobe>
      <Strobe><Address base="16">2AA</Address><Data base="16">55</Data></Strobe>
      <Strobe><Address base="16">555</Address><Data base="16">90</Data></Strobe>
    </SeqGetID>
    <SeqReadArray><Strobe><Address base="16">0</Address><Data base="16">F0</Data></Strobe></SeqReadArray>
    <SeqProgramByte>
      <Strobe><Address base="16">555</Address><Data base="16">AA</Data></Strobe>
      <Strobe><Address base="16">2AA</Address><Data base="16">55</Data></Strobe>
      <Strobe><Address base="16">555</Address><Data base="16">A0</Data></Strobe>
      <VerifyFlag>1</VerifyFlag>
    </SeqProgramByte>
    <SeqEraseChip>
      <Strobe><Address base="16">555</Address><Data base="16">AA</Data></Strobe>
      <Strobe><Address base="16">2AA</Address><Data base="16">55</Data></Strobe>
      <Strobe><Address base="16">555</Address><Data base="16">80</Data></Strobe>
      <Strobe><Address base="16">555</Address><Data base="16">AA</Data></Strobe>
      <Strobe><Address base="16">2AA</Address><Data base="16">55</Data></Strobe>
      <Strobe><Address base="16">555</Address><Data base="16">10</Data></Strobe>
    </SeqEraseChip>
  </SequenceList>
  <SectorList><CS>-1</CS><Sector><Size unit="KBytes">64</Size><Repeat>64</Repeat></Sector></SectorList>
</FlashDescriptor>
)";

inline CMD_ADDR_SEQUENCE_INFO Sequence(std::initializer_list<std::pair<uint32_t, uint8_t>> strobes,
                                       uint32_t verify = 0) {
    CMD_ADDR_SEQUENCE_INFO sequence;
    std::memset(&sequence, 0, sizeof(sequence));
    for (const auto& [address, data] : strobes) {
        sequence.addresses[sequence.strobeCount] = address;
        sequence.data[sequence.strobeCount++] = data;
    }
    sequence.verifyFlag = verify;
    return sequence;
}

inline CMD_ADDR_SEQUENCE_INFO ReadArray() {
    return Sequence({{0, 0xF0}});
}

inline CMD_ADDR_SEQUENCE_INFO ProgramByte() {
    return Sequence({{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}}, 1);
}

inline CMD_ADDR_SEQUENCE_INFO EraseChip() {
    return Sequence({{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x80}, {0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x10}});
}

} // namespace bytebybyte
