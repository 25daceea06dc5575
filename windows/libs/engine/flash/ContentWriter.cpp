/*
 * Chooses at Begin between a change-only write through ChangeOnlyWriter and a full write onto a
 * cartridge erased whole. It keeps that choice in m_changeOnly, so that Write and Finish follow
 * the same path.
 */
#include "engine/flash/ContentWriter.h"

#include "engine/core/ZPKRecord.h"
#include "engine/flash/CartridgeServices.h"

#include "utils/errors/Status.h"

ContentWriter::ContentWriter(CartridgeServices& services)
    : m_services(services),
      m_station(services),
      m_changes(m_station, services.GetChipList(CartridgeServices::ChipListScope::AllChips)) {}

int ContentWriter::Begin() {
    m_changeOnly = false;
    if (m_services.RunSettings().changeOnly) {
        const int result = m_changes.Begin();
        // NotSupported falls back to the whole erase. Any other result, success or failure, ends
        // Begin, and change-only is set only on success.
        if (result != Status::NotSupported) {
            m_changeOnly = result == Status::Success;
            return result;
        }
    }
    m_services.EraseWholeCartridge();
    return Status::Success;
}

int ContentWriter::Write(ZPKRecord& record) {
    if (!m_changeOnly) {
        return m_services.WriteBlock(record);
    }
    const int check = record.checkData("ContentWriter");
    if (check != Status::Success) {
        return check;
    }
    const Ref<SharedBytes> data = record.data();
    return m_changes.Put(record.address, data->data(), data->size());
}

int ContentWriter::Finish() {
    return m_changeOnly ? m_changes.Finish() : Status::Success;
}
