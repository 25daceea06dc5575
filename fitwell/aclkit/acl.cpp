/*
 * Keeps an ordered list of entries. AddAce and GetAce throw errInvalidAceIndex for a position out
 * of range. Canonicalize reorders the list stably by the inherited split, then rank, then sid.
 * MergeMasks folds entries that differ only in mask into the first of them.
 */
#include "aclkit/acl.h"

#include "aclkit/ex.h"

#include <algorithm>

namespace aclkit {

void acl::AddAce(const ace& entry, int position) {
    if (position == kAtEnd) {
        m_entries.push_back(entry);
        return;
    }
    // position may equal the size, which inserts at the end just as kAtEnd does; with 3 entries,
    // position 3 is allowed and 4 throws.
    if (position < 0 || static_cast<std::size_t>(position) > m_entries.size())
        throw ex(errInvalidAceIndex, 0, "aclkit::acl::AddAce(): no position " + std::to_string(position));
    m_entries.insert(m_entries.begin() + position, entry);
}

const ace& acl::GetAce(std::size_t index) const {
    if (index >= m_entries.size())
        throw ex(errInvalidAceIndex, 0, "aclkit::acl::GetAce(): no entry " + std::to_string(index));
    return m_entries[index];
}

void acl::Canonicalize(inheritedOrder order) {
    const bool splitInherited = order == inheritedOrder::explicitFirst;
    auto comesBefore = [splitInherited](const ace& left, const ace& right) {
        const bool leftLate = splitInherited && left.IsInherited();
        const bool rightLate = splitInherited && right.IsInherited();
        // With explicitFirst, an explicit entry goes before an inherited one whatever their ranks.
        if (leftLate != rightLate)
            return rightLate;
        if (left.GetRank() != right.GetRank())
            return left.GetRank() < right.GetRank();
        return left.GetSid() < right.GetSid();
    };
    // A stable sort keeps the present order of entries that tie on all keys, such as two entries
    // with the same sid and rank.
    std::stable_sort(m_entries.begin(), m_entries.end(), comesBefore);
}

void acl::MergeMasks() {
    std::vector<ace> merged;
    merged.reserve(m_entries.size());
    // Each entry is compared with every entry kept so far, and a merged mask stays at the position
    // where its first entry appeared.
    for (const ace& entry : m_entries) {
        auto same = std::find_if(merged.begin(), merged.end(),
                                 [&entry](const ace& kept) { return kept.DiffersOnlyInMask(entry); });
        if (same == merged.end())
            merged.push_back(entry);
        else
            same->SetMask(same->GetMask() | entry.GetMask());
    }
    m_entries = std::move(merged);
}

bool acl::HasObjectAces() const {
    return std::any_of(m_entries.begin(), m_entries.end(), [](const ace& entry) { return entry.IsObjectAce(); });
}

} // namespace aclkit
