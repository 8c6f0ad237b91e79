#include "tally/rules/long_line.h"

#include "tally/rules/donation_line.h"

#include <algorithm>

namespace tally {

namespace {

// No unit of the phrase comes twice, so a unit that breaks a partial match can only start a new one.
constexpr bool phraseUnitsDiffer()
{
    for (std::size_t i = 0; i < kDonationPhrase.size(); ++i) {
        for (std::size_t j = i + 1; j < kDonationPhrase.size(); ++j) {
            if (kDonationPhrase[i] == kDonationPhrase[j]) {
                return false;
            }
        }
    }
    return true;
}
static_assert(phraseUnitsDiffer());

} // namespace

LongLine::LongLine(bool namesOnly)
    : m_namesOnly(namesOnly)
{
}

void LongLine::Quote::take(char16_t unit)
{
    if (state == State::Closed) {
        return;
    }
    if (unit != u'\'') {
        if (state == State::Inside) {
            text.push_back(unit);
        }
        return;
    }
    if (state == State::Before) {
        state = State::Inside;
        return;
    }
    state = State::Closed;
    // As donationStep(): the unit before the closing apostrophe is dropped, and fewer than two
    // units give no text at all.
    if (text.size() < 2) {
        text.clear();
    } else {
        text.pop_back();
    }
}

void LongLine::feed(std::u16string_view text)
{
    if (settled()) {
        return;
    }
    for (const char16_t unit : text) {
        take(unit);
    }
}

void LongLine::take(char16_t unit)
{
    if (unit == kDonationPhrase[m_matched]) {
        if (++m_matched == kDonationPhrase.size()) {
            m_matched = 0;
            m_phraseAny = true;
            // "[" is no unit of the phrase, so a phrase that ends after it began after it.
            m_phraseInRest |= m_open;
        }
    } else {
        m_matched = unit == kDonationPhrase[0] ? 1 : 0;
    }

    // Once the line holds both brackets the whole line's quote no longer counts.
    const bool applies = m_open && (m_closeBefore || m_closeAfter);
    if (!applies && !m_namesOnly) {
        m_whole.take(unit);
    }
    if (m_open) {
        if (!m_closeAfter) {
            if (unit == u']') {
                m_closeAfter = true;
                m_whole = Quote();
            } else {
                m_name.push_back(unit);
            }
        }
        if (!m_namesOnly) {
            m_rest.take(unit);
        }
    } else if (unit == u'[') {
        m_open = true;
        if (m_closeBefore) {
            m_whole = Quote();
        }
    } else if (unit == u']') {
        m_closeBefore = true;
    }
}

LineSteps LongLine::finish()
{
    LineSteps steps;
    steps.applied = m_open && (m_closeBefore || m_closeAfter);
    if (steps.applied && m_closeAfter) {
        steps.name = std::move(m_name);
    }
    Quote& quote = steps.applied ? m_rest : m_whole;
    if ((steps.applied ? m_phraseInRest : m_phraseAny) && !m_namesOnly) {
        steps.donation = quote.state == Quote::State::Closed ? std::move(quote.text) : std::u16string();
    }
    *this = LongLine(m_namesOnly);
    return steps;
}

} // namespace tally
