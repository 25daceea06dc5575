#pragma once

#include "aclkit/ace.h"

#include <cstddef>
#include <vector>

namespace aclkit {

// Whether the canonical order puts entries set on the object itself before the
// ones it inherited. Older systems kept them mixed; ours always split them.
enum class inheritedOrder { explicitFirst, mixed };

// An ordered access list. The order matters to whoever evaluates it: a denial
// only wins over a grant that comes after it, hence the canonical order.
class acl {
public:
    static constexpr int kAtEnd = -1;

    // Inserts before the entry at position, or at the end for kAtEnd. Throws
    // errInvalidAceIndex for a position past the end.
    void AddAce(const ace& entry, int position = kAtEnd);
    // Throws errInvalidAceIndex for an index past the last entry.
    const ace& GetAce(std::size_t index) const;
    std::size_t GetAceCount() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }

    // Sorts into the canonical order: explicit entries before inherited ones
    // (with inheritedOrder::explicitFirst), then by type rank, then by sid.
    // Equal keys keep their order.
    void Canonicalize(inheritedOrder order);
    // Combines entries that differ only in their access masks into the first of
    // them, with the masks ORed together.
    void MergeMasks();

    bool HasObjectAces() const;

    std::vector<ace>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<ace>::const_iterator end() const { return m_entries.end(); }

    bool operator==(const acl&) const = default;

private:
    std::vector<ace> m_entries;
};

} // namespace aclkit
