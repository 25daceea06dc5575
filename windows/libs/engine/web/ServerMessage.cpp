/*
 * Lookups of an absent type return an empty string or kNoSize instead of inserting, so reading
 * never changes the maps.
 */
#include "engine/web/ServerMessage.h"

void ServerMessage::clear() {
    m_urls.clear();
    m_sizes.clear();
    m_msg.clear();
}

std::string ServerMessage::url(const std::string& type) const {
    const auto found = m_urls.find(type);
    return found == m_urls.end() ? std::string() : found->second;
}

int32_t ServerMessage::size(const std::string& type) const {
    const auto found = m_sizes.find(type);
    return found == m_sizes.end() ? kNoSize : found->second;
}
