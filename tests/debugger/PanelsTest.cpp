// The caret and selection bookkeeping of digit filtering and the scroll keys' limits: the parts
// of the debug window's shared machinery whose faults a window test would not pin down.
#include <gtest/gtest.h>

#include "debugger/Panels.h"

namespace ravo {
namespace {

TEST(FilterDigits, KeepsCaretAndSelectionAmongTheKeptCharacters) {
    struct Case {
        const char* text;
        int caret, selection, base;
        const char* kept;
        int keptCaret, keptSelection;
    };
    const Case cases[] = {
        {"12x3", 3, 0, 10, "123", 2, 0}, // typed x removed, caret back where it was
        {"x123", 4, 0, 10, "123", 3, 0}, // before the caret
        {"12x3", 1, 3, 10, "123", 1, 2}, // inside the selection
        {"12x3", 1, 1, 10, "123", 1, 1}, // after the selection
        {"g9G8", 4, 0, 16, "98", 2, 0},  // not digits of 16
        {"1892", 2, 2, 8, "12", 1, 1},   // 8 before the caret, 9 inside the selection
        {"abcdef", 6, 0, 16, "abcdef", 6, 0}, {"xx", 1, 1, 10, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EditText field{c.text, c.caret, c.selection};
        FilterDigits(field, c.base);
        EXPECT_EQ(field.text, c.kept);
        EXPECT_EQ(field.caret, c.keptCaret);
        EXPECT_EQ(field.selection, c.keptSelection);
    }
}

TEST(ScrollKey, AsksWithinTheRangeAndNothingWhereItStands) {
    const ScrollState bar{5, 0, 20, 1, 8};
    struct Case {
        PanelKey key;
        int position;
        std::optional<int> asked;
    };
    const Case cases[] = {
        {PanelKey::PageUp, 5, 0},
        {PanelKey::PageUp, 0, std::nullopt},
        {PanelKey::PageDown, 5, 13},
        {PanelKey::PageDown, 15, 20},
        {PanelKey::End, 5, 20},
        {PanelKey::End, 20, std::nullopt},
        {PanelKey::Home, 5, 0},
        {PanelKey::Up, 5, 4},
        {PanelKey::Down, 20, std::nullopt},
        {PanelKey::Other, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        ScrollState b = bar;
        b.position = c.position;
        EXPECT_EQ(ScrollKey(c.key, b), c.asked);
    }
}

} // namespace
} // namespace ravo
