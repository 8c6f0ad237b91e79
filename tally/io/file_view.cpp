/*
 * Hands a mapping and its guard slot from one view to another, so that only one view owns them.
 * The view moved from is marked empty by a null m_mapping and an m_guard of -1.
 */
#include "tally/io/file_view.h"

#include <utility>

namespace tally {

FileView::FileView(FileView&& other) noexcept
    : m_mapping(std::exchange(other.m_mapping, nullptr))
    , m_mappingLength(other.m_mappingLength)
    , m_data(other.m_data)
    , m_size(other.m_size)
    , m_guard(std::exchange(other.m_guard, -1))
{
}

FileView& FileView::operator=(FileView&& other) noexcept
{
    // Without this test, self-assignment would release the mapping it is about to keep.
    if (this != &other) {
        release();
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_mappingLength = other.m_mappingLength;
        m_data = other.m_data;
        m_size = other.m_size;
        m_guard = std::exchange(other.m_guard, -1);
    }
    return *this;
}

FileView::~FileView()
{
    release();
}

} // namespace tally
