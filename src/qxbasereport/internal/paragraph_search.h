// The memo of a report's last search for a command's paragraph mark, and of
// the stretches of the template seen to show text. Many commands in a row
// on one long line would each search the rest of the line, and each block
// command of a long table row or line would look at all the text back to
// the row's or line's start, which is quadratic in the number of commands;
// a search that starts inside the stretch the last one read ends the same
// way, and text seen in a stretch is still there in any longer stretch from
// the same place, so those answers are reused. The memo holds positions in
// one template, so the scanner forgets it whenever it starts on a template;
// each report has its own, freed with it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qx {

struct TParagraphSearch {
    std::int32_t from = 0;  // the search read [from, stop)
    std::int32_t stop = 0;
    std::int32_t at = -1;         // the mark's position, -1: none of its own
    std::int32_t blankFrom = -1;  // [blankFrom, at) shows no text; -1: unknown
    // The shortest stretches seen to show text, by where they start. The
    // skip state decides which characters after a \u word show, so each
    // answer holds for the state it was found in.
    struct TVisible {
        std::int32_t to = 0;
        std::int32_t skipCount = 0;
        std::vector<std::int32_t> ucStack;
    };
    std::unordered_map<std::int32_t, std::vector<TVisible>> visible;
};

}  // namespace qx
