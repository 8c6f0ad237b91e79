#pragma once

#include "tally/rules/long_line.h"
#include "tally/table/current_name.h"
#include "tally/table/tally_table.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

using EchoHandler = std::function<void(std::u16string_view echoLine)>;

// Told of each donation once its amount is credited: the table's row and column, and the amount.
using CreditHandler = std::function<void(std::size_t row, std::size_t column, std::int64_t amount)>;

// Applies the name step and the donation step to each line in turn: echoes every donation and
// credits its amount to the current name. The current name carries from line to line, and on
// into the next log when current is handed on.
class LineTally {
public:
    // onCredit, when set, is told of every donation credited.
    LineTally(TallyTable& table, CurrentName& current, const EchoHandler& echo, CreditHandler onCredit = {});

    // Throws Error for an amount that does not parse, after the donation's echo line.
    void handleLine(std::u16string_view line);
    // The same for a line too long to hold, as LongLine read it.
    void handleSteps(LineSteps& steps);

private:
    void apply(bool applied, std::u16string_view name, std::optional<std::u16string_view> donation);
    std::size_t currentRow();

    TallyTable& m_table;
    CurrentName& m_current;
    const EchoHandler& m_echo;
    CreditHandler m_onCredit;
    std::u16string m_echoLine;
};

} // namespace tally
