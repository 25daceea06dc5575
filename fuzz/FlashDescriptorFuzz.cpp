// Flash descriptor files are outside input: any bytes must give a descriptor
// or a refusal, never a crash, a hang or a huge allocation.
#include "engine/station/FlashDescriptorParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FlashDescriptorParser parser("fuzz.xml");
    // Two blocks, as a file longer than one read block arrives.
    const size_t half = size / 2;
    const char* text = reinterpret_cast<const char*>(data);
    if (parser.Feed(text, half, false)) {
        parser.Feed(text + half, size - half, true);
    }
    const auto descriptor = parser.Finish();
    if (descriptor) {
        descriptor->Capacity();
        for (FlashTarget target : {kTargetQV2001Only, kTargetQV2002Only, kTargetZelPort}) {
            descriptor->FindQualification(target);
            if (const FlashSequenceList* list = descriptor->FindSequenceList(target)) {
                for (const FlashSequence& sequence : list->sequences) {
                    sequence.ToSequenceInfo();
                }
            }
        }
        descriptor->FindSectorList(5);
    } else {
        parser.FailureMessage();
    }
    return 0;
}
