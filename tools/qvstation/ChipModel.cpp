/*
 * Holds the fixed table of chip models a cartridge may name. The table is built on the first call
 * to AllChipModels. FindChipModel searches it by exact, case-sensitive name and returns pointers
 * into it. Those pointers stay valid for the rest of the program.
 */
#include "ChipModel.h"

namespace qvstation {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr uint32_t kKiB = 1024;
constexpr uint32_t kMiB = 1024 * 1024;

// Realistic timing takes typical datasheet figures: a byte programs in about
// ten microseconds, a large sector erases in about a second.
std::vector<ChipModel> MakeModels() {
    // Each brace list fills ChipModel's fields in declaration order, so a new field must go at the
    // same position in every row. The three unlock figures are zero in the Intel and RAM rows.
    // AM29F040, for example, is 512 KiB in 64 KiB sectors, eight of them.
    return {
        {"AM29F040", CommandSet::Amd, 0x01, 0xA4, 512 * kKiB, 64 * kKiB, 0x7FF, 0x555, 0x2AA, true, false, 0,
         microseconds(7), milliseconds(1000), milliseconds(8000)},
        {"AM29F016", CommandSet::Amd, 0x01, 0xAD, 2 * kMiB, 64 * kKiB, 0x7FF, 0x555, 0x2AA, true, false, 0,
         microseconds(9), milliseconds(1000), milliseconds(25000)},
        {"AM29F032B", CommandSet::Amd, 0x01, 0x41, 4 * kMiB, 64 * kKiB, 0x7FF, 0x555, 0x2AA, true, true, 0,
         microseconds(7), milliseconds(1000), milliseconds(32000)},
        {"SST39SF040", CommandSet::Amd, 0xBF, 0xB7, 512 * kKiB, 4 * kKiB, 0x7FFF, 0x5555, 0x2AAA, true, false, 0,
         microseconds(14), milliseconds(18), milliseconds(70)},
        {"28F320J3", CommandSet::Intel, 0x89, 0x16, 4 * kMiB, 128 * kKiB, 0, 0, 0, false, false, 32, microseconds(12),
         milliseconds(1000), microseconds(0)},
        {"SRAM512K", CommandSet::Ram, 0, 0, 512 * kKiB, 4 * kKiB, 0, 0, 0, false, false, 0, microseconds(0),
         microseconds(0), microseconds(0)},
    };
}

} // namespace

const std::vector<ChipModel>& AllChipModels() {
    // A function-local static, initialised once, and without data races, on first use.
    static const std::vector<ChipModel> models = MakeModels();
    return models;
}

const ChipModel* FindChipModel(const std::string& name) {
    for (const ChipModel& model : AllChipModels()) {
        if (model.name == name) {
            return &model;
        }
    }
    return nullptr;
}

} // namespace qvstation
