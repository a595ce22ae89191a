// A field's raw RTF split into the text the author typed and the markup
// that the word processor mixed into it (kept so the field's formatting
// survives), and the removal of the paragraph mark after a command that
// stands alone in its paragraph.
#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "platform/internal/conv.h"
#include "platform/internal/unicode.h"
#include "qxbasereport/base_rtf_report.h"
#include "qxbasereport/internal/paragraph_search.h"
#include "qxbasereport/internal/rtf_syntax.h"

namespace qx {

namespace {

// Padding after the input so that lookahead never runs off its end.
constexpr std::size_t kPadding = 10;

// Characters that are field text when they stand in the raw text as they
// are; the others (control characters, the circumflex, braces, backslash
// and characters beyond Cyrillic) are markup.
constexpr bool IsPlainTextChar(char32_t c) {
    return (c >= 0x20 && c <= 0x5B) || c == 0x5D || (c >= 0x5F && c <= 0x7A) || c == 0x7C ||
           (c >= 0x7E && c <= 0x44F);
}

// Control words that stand for quote marks in field text.
struct TQuoteWord {
    const char32_t* word;
    char32_t text;
};
constexpr TQuoteWord kQuoteWords[] = {
    {U"lquote", U'\''},
    {U"rquote", U'\''},
    {U"ldblquote", 0x201C},
    {U"rdblquote", 0x201D},
};

constexpr bool IsBlank(char32_t c) {
    return c <= 0x20;
}

std::u32string Trim(std::u32string s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    s.erase(e);
    s.erase(0, b);
    return s;
}

constexpr bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// UTF-16 surrogate pairs given as two \u words become one character; a
// lone surrogate cannot be text and becomes U+FFFD.
std::u32string JoinSurrogates(std::u32string s) {
    if (std::none_of(s.begin(), s.end(), IsSurrogate)) return s;
    std::u32string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (IsSurrogate(c)) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Keeps a saved copy of the unicode skip state and puts it back unless
// told to keep the changes, for text that the scanner reads again.
class TUcStateGuard {
  public:
    TUcStateGuard(std::int32_t& count, std::vector<std::int32_t>& stack)
        : FCount(count), FStack(stack), FSavedCount(count), FSavedStack(stack) {}
    ~TUcStateGuard() {
        if (FKeep) return;
        FCount = FSavedCount;
        FStack = FSavedStack;
    }
    TUcStateGuard(const TUcStateGuard&) = delete;
    TUcStateGuard& operator=(const TUcStateGuard&) = delete;
    void Keep() { FKeep = true; }

  private:
    std::int32_t& FCount;
    std::vector<std::int32_t>& FStack;
    std::int32_t FSavedCount;
    std::vector<std::int32_t> FSavedStack;
    bool FKeep = false;
};

}  // namespace

// ---- first pass: text and markup ---------------------------------------------

namespace {

// One first pass over raw field text: text characters (after fallback
// dropping) and markup, keeping the unicode skip state of the document.
class TFieldTextSplitter {
  public:
    using TByteChar = std::function<char32_t(std::uint8_t)>;
    TFieldTextSplitter(std::int32_t& skipCount, std::vector<std::int32_t>& stack,
                       TByteChar byteChar)
        : FSkipCount(skipCount), FStack(stack), FByteChar(std::move(byteChar)) {}

    void Run(const std::string& raw) {
        FIn = Utf8ToUtf32(raw, kPadding);
        FLength = FIn.size();
        FIn.append(kPadding, U' ');
        if (!FLookOnly) {
            FText.reserve(FLength);
            FMarkup.reserve(raw.size());
        }
        std::size_t i = 0;
        while (i < FLength && !FShowsText) {
            const char32_t c = FIn[i];
            if (c == '\\') {
                i = Escape(i);
            } else if (c == '{') {
                i = Group(i);
            } else if (c == '}') {
                Mark(c);
                Pop();
                ++i;
            } else {
                if (IsPlainTextChar(c))
                    Emit(c);
                else
                    Mark(c);
                ++i;
            }
        }
    }
    // Whether the raw text shows a character that stays in the field's
    // text once blanks and name brackets are dropped (see CutRtString):
    // the same answer as cutting it, without building the text or the
    // markup, and ending at the first such character.
    bool ShowsText(const std::string& raw) {
        FLookOnly = true;
        Run(raw);
        return FShowsText;
    }
    std::u32string TakeText() { return std::move(FText); }
    std::string TakeMarkup() { return std::move(FMarkup); }

  private:
    void Push() { FStack.push_back(FSkipCount); }
    void Pop() {
        FSkipCount = FStack.empty() ? 0 : FStack.back();
        if (!FStack.empty()) FStack.pop_back();
    }
    void Mark(char32_t c) {
        if (!FLookOnly) Utf8Append(FMarkup, c);
    }
    void CopyToMarkup(std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < FLength; ++k) Mark(FIn[k]);
    }
    // Every text character passes here: the fallback characters after a
    // \u character are dropped.
    void Emit(char32_t c) {
        if (FDropping) {
            if (++FDropped >= FSkipCount) {
                FDropping = false;
                FDropped = 0;
            }
            return;
        }
        if (FLookOnly) {
            // Surrogates count: joined or not, they become a character.
            if (!IsBlank(c) && c != '[' && c != ']') FShowsText = true;
            return;
        }
        FText.push_back(c);
    }
    bool WordAt(std::size_t i, const char32_t* word) const {
        std::size_t k = 0;
        for (; word[k] != 0; ++k)
            if (FIn[i + k] != word[k]) return false;
        return !rtf::IsAsciiLetter(FIn[i + k]) && !rtf::IsAsciiDigit(FIn[i + k]);
    }

    // A brace opens a group; paragraph-numbering text is never field text.
    std::size_t Group(std::size_t i) {
        Mark(FIn[i]);
        Push();
        static constexpr char32_t kNumbering[] = U"\\*\\pn";
        const bool numbering = FLength - (i + 1) >= 7 &&
                               std::u32string_view(FIn).substr(i + 1, 5) == kNumbering &&
                               (FIn[i + 6] == ' ' || rtf::IsAsciiLetter(FIn[i + 6]));
        if (!numbering) return i + 1;
        bool closed = false;
        const std::size_t end = rtf::GroupEnd(FIn.data(), i + 1, FLength, closed);
        CopyToMarkup(i + 1, end);
        if (closed) Pop();
        return end;
    }

    std::size_t Escape(std::size_t i) {
        const char32_t d = FIn[i + 1];
        if (d == '\'') {
            const int hi = rtf::HexValue(FIn[i + 2]);
            const int lo = rtf::HexValue(FIn[i + 3]);
            if (hi >= 0 && lo >= 0 && (hi | lo) != 0)
                Emit(FByteChar(static_cast<std::uint8_t>(hi * 16 + lo)));
            return i + 4;
        }
        if ((d == 'u' || d == 'U') &&
            (rtf::IsAsciiDigit(FIn[i + 2]) || (FIn[i + 2] == '-' && rtf::IsAsciiDigit(FIn[i + 3]))))
            return UnicodeChar(i);
        if (d == '\\' || d == '{' || d == '}' || d == '~') {
            Emit(d == '~' ? U' ' : d);
            return i + 2;
        }
        for (const TQuoteWord& q : kQuoteWords) {
            if (!WordAt(i + 1, q.word)) continue;
            Emit(q.text);
            std::size_t j = i + 1 + std::char_traits<char32_t>::length(q.word);
            if (j < FLength && FIn[j] == ' ') ++j;
            return j;
        }
        return ControlWord(i);
    }

    // \uN: one UTF-16 unit, then the fallback characters are dropped. A
    // negative N is the unit N + 65536, as writers give units above 32767.
    std::size_t UnicodeChar(std::size_t i) {
        std::size_t j = i + 2;
        const bool negative = FIn[j] == '-';
        if (negative) ++j;
        std::int64_t n = rtf::ReadNumber(FIn.data(), j, FLength);
        if (negative) n = 65536 - n;
        Emit(n >= 0 && n <= 0xFFFF ? static_cast<char32_t>(n) : 0xFFFD);
        if (j < FLength && FIn[j] == ' ') ++j;
        if (FSkipCount > 0) {
            FDropping = true;
            FDropped = 0;
        }
        return j;
    }

    // Any other control word (letters, an optional signed number and one
    // delimiting space) or control symbol goes to the markup whole.
    std::size_t ControlWord(std::size_t i) {
        std::size_t j = i + 1;
        if (!rtf::IsAsciiLetter(FIn[j])) {
            CopyToMarkup(i, i + 2);
            return std::min(i + 2, FLength);
        }
        while (j < FLength && rtf::IsAsciiLetter(FIn[j])) ++j;
        const bool uc = j - i == 3 && (FIn[i + 1] == 'u' || FIn[i + 1] == 'U') &&
                        (FIn[i + 2] == 'c' || FIn[i + 2] == 'C');
        const bool negative = FIn[j] == '-' && rtf::IsAsciiDigit(FIn[j + 1]);
        if (negative) ++j;
        const std::size_t digits = j;
        const std::int64_t value = rtf::ReadNumber(FIn.data(), j, FLength);
        if (uc && !negative && j > digits) FSkipCount = static_cast<std::int32_t>(value);
        if (j < FLength && FIn[j] == ' ') ++j;
        CopyToMarkup(i, j);
        return j;
    }

    std::int32_t& FSkipCount;
    std::vector<std::int32_t>& FStack;
    TByteChar FByteChar;
    std::u32string FIn;
    std::size_t FLength = 0;
    std::u32string FText;
    std::string FMarkup;
    bool FDropping = false;
    std::int32_t FDropped = 0;
    bool FLookOnly = false;
    bool FShowsText = false;
};

}  // namespace

// ---- second pass: blanks, quotes and brackets ----------------------------------

namespace {

// The character a byte of the template stands for, from its text.
char32_t FirstChar(const std::string& text) {
    std::size_t pos = 0;
    return Utf8Next(text, pos);
}

}  // namespace

std::u32string TQxBaseRTFReport::SplitFieldText(const std::string& s, std::string& rtf) {
    TKeptFieldSplit& kept = FKeptSplit;
    const bool same = kept.valid && kept.skipBefore == FUnicodeSkipCount &&
                      kept.stackBefore == FUcStack && kept.raw == s;
    kept.valid = false;
    if (same) {
        FUnicodeSkipCount = kept.skipAfter;
        FUcStack = kept.stackAfter;
        rtf = std::move(kept.markup);
        return std::move(kept.text);
    }
    TFieldTextSplitter splitter(FUnicodeSkipCount, FUcStack,
                                [this](std::uint8_t b) { return FirstChar(ByteText(b)); });
    splitter.Run(s);
    rtf = splitter.TakeMarkup();
    return Trim(JoinSurrogates(splitter.TakeText()));
}

std::string TQxBaseRTFReport::TypedFieldText(const std::string& s) {
    const std::int32_t skipBefore = FUnicodeSkipCount;
    std::vector<std::int32_t> stackBefore = FUcStack;
    std::string markup;
    std::u32string text;
    std::int32_t skipAfter = 0;
    std::vector<std::int32_t> stackAfter;
    {
        // Read for a message: the scanner's unicode state stays as it is.
        TUcStateGuard guard(FUnicodeSkipCount, FUcStack);
        text = SplitFieldText(s, markup);
        skipAfter = FUnicodeSkipCount;
        stackAfter = FUcStack;
    }
    std::string typed = Utf32ToUtf8(text);
    FKeptSplit = {true,
                  s,
                  skipBefore,
                  std::move(stackBefore),
                  skipAfter,
                  std::move(stackAfter),
                  std::move(text),
                  std::move(markup)};
    return typed;
}

void TQxBaseRTFReport::CutRtString(const std::string& s, std::string& text, std::string& rtf) {
    // Blanks are insignificant except inside quotes and square brackets;
    // the brackets themselves only keep a name's blanks together.
    const std::u32string raw = SplitFieldText(s, rtf);
    std::u32string kept;
    kept.reserve(raw.size());
    char32_t open = 0;
    bool inQuote = false;
    bool inBrackets = false;
    for (char32_t c : raw) {
        if (!inQuote && LeftQuote(c)) {
            inQuote = true;
            open = c;
            kept.push_back(c);
        } else if (inQuote) {
            kept.push_back(c);
            if (RightQuote(open, c)) inQuote = false;
        } else if (c == '[') {
            inBrackets = true;
        } else if (c == ']') {
            inBrackets = false;
        } else if (c != ' ' || inBrackets) {
            kept.push_back(c);
        }
    }
    text = Utf32ToUtf8(Trim(std::move(kept)));
}

// ---- paragraph clean-up ----------------------------------------------------------

namespace {

// Groups that never show text in the body: ignorable destinations and the
// header tables some writers put after the ones the report reads.
constexpr std::string_view kHiddenGroups[] = {
    "\\*",      "\\fonttbl",           "\\colortbl", "\\stylesheet", "\\info",     "\\listtable",
    "\\revtbl", "\\listoverridetable", "\\rsidtbl",  "\\pgdsctbl",   "\\xmlnstbl", "\\generator",
};

bool StartsHiddenGroup(std::string_view rtf, std::size_t brace) {
    const std::string_view after = rtf.substr(brace + 1);
    for (std::string_view word : kHiddenGroups) {
        if (after.substr(0, word.size()) != word) continue;
        const std::size_t end = word.size();
        if (word == "\\*" || end >= after.size() || !rtf::IsAsciiLetter(after[end])) return true;
    }
    return false;
}

// The RTF without the groups that show no text, so that only what a reader
// shows decides whether a paragraph is empty.
std::string WithoutHiddenGroups(const std::string& rtf) {
    std::string out;
    out.reserve(rtf.size());
    for (std::size_t i = 0; i < rtf.size();) {
        // Up to the next backslash or brace: copied as it is.
        std::size_t run = i;
        while (run < rtf.size() && rtf[run] != '\\' && rtf[run] != '{') ++run;
        out.append(rtf, i, run - i);
        i = run;
        if (i >= rtf.size()) break;
        if (rtf[i] == '\\' && i + 1 < rtf.size()) {  // an escaped character stays whole
            out.append(rtf, i, 2);
            i += 2;
        } else if (rtf[i] == '{' && StartsHiddenGroup(rtf, i)) {
            bool closed = false;
            i = rtf::GroupEnd(rtf.data(), i + 1, rtf.size(), closed);
        } else {
            out += rtf[i++];
        }
    }
    return out;
}

// The first stretch a look for visible text reads; each next one is four
// times longer.
constexpr std::int64_t kFirstStretch = 256;

// Control words after a backslash that end the search for a command's
// paragraph mark: the command's paragraph ends in a table cell or row, or
// a new section starts, so there is no \par of its own to remove.
constexpr std::string_view kOtherParagraphEnds[] = {"CELL", "ROW", "TROWD", "SECT", "NESTCELL"};

// Whether a scan that began at `from` passes position `pos` between two
// tokens: after an odd run of backslashes, `pos` is the second half of an
// escape.
bool AtTokenStart(const std::uint8_t* data, std::int32_t from, std::int32_t pos) {
    std::int32_t backslashes = 0;
    for (std::int32_t p = pos - 1; p >= from && data[p - 1] == '\\'; --p) ++backslashes;
    return backslashes % 2 == 0;
}

// The words are ASCII: a byte-wise compare finds them without decoding
// the bytes, once for every backslash on the way to the mark.
bool WholeWordAt(const std::string& next, std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i)
        if (conv::AsciiUpper(next[i]) != word[i]) return false;
    const auto after = static_cast<std::uint8_t>(next[word.size()]);
    return !rtf::IsAsciiLetter(after) && !rtf::IsAsciiDigit(after);
}

}  // namespace

bool TQxBaseRTFReport::HasVisibleText(std::int32_t from, std::int32_t to) {
    TParagraphSearch& memo = ParagraphSearch();
    std::vector<TParagraphSearch::TVisible>& seen = memo.visible[from];
    const auto same = std::find_if(seen.begin(), seen.end(), [&](const auto& stretch) {
        return stretch.skipCount == FUnicodeSkipCount && stretch.ucStack == FUcStack;
    });
    if (same != seen.end() && same->to <= to) return true;
    // Text close to `from` is the common case: growing first stretches,
    // each cut where a token starts, are looked at before the whole. A
    // stretch so cut that shows text ends no group or escape early, so
    // the whole shows it too.
    bool visible = false;
    std::int32_t shownBy = to;
    for (std::int64_t stretch = kFirstStretch; !visible; stretch *= 4) {
        std::int32_t cut = stretch < to - from ? from + static_cast<std::int32_t>(stretch) : to;
        while (cut < to && !(PFileAt(cut) == '\\' && AtTokenStart(PFileData(), from, cut))) ++cut;
        visible = ShowsTextBetween(from, cut);
        shownBy = cut;
        if (cut >= to) break;
    }
    if (visible && same != seen.end()) same->to = shownBy;
    if (visible && same == seen.end()) seen.push_back({shownBy, FUnicodeSkipCount, FUcStack});
    return visible;
}

bool TQxBaseRTFReport::ShowsTextBetween(std::int32_t from, std::int32_t to) {
    // Only a look: the skip state stays as the scanner left it.
    TUcStateGuard guard(FUnicodeSkipCount, FUcStack);
    TFieldTextSplitter look(FUnicodeSkipCount, FUcStack,
                            [this](std::uint8_t b) { return FirstChar(ByteText(b)); });
    return look.ShowsText(WithoutHiddenGroups(TemplateTextFb(from, to)));
}

// From the scan position: the position of the backslash of the next \par,
// or -1 when the paragraph ends otherwise (cell, row, section) or the
// template ends first. Typed backslashes and braces are text on the way.
std::int32_t TQxBaseRTFReport::FindParagraphMark() {
    while (!FileEof()) {
        if (ReadFb() != '\\') continue;
        const std::int32_t at = Fpnt - 1;
        const std::string next = getns(10);
        if (next[0] == '\\' || next[0] == '{' || next[0] == '}') {
            ReadFb();
            continue;
        }
        if (WholeWordAt(next, "PAR")) return at;
        for (std::string_view word : kOtherParagraphEnds)
            if (WholeWordAt(next, word)) return -1;
    }
    return -1;
}

TParagraphSearch& TQxBaseRTFReport::ParagraphSearch() {
    if (!FParagraphSearch) FParagraphSearch = std::make_unique<TParagraphSearch>();
    return *FParagraphSearch;
}

// The text before the command counts from the last paragraph mark (or the
// end of the command before it, when nothing visible preceded that one):
// commands are not text, so several commands alone on a line leave no
// empty paragraph either.
void TQxBaseRTFReport::KillPar(std::string& rtf) {
    rtf.clear();
    FKillParMarkup.clear();
    const std::int32_t start = Fpnt;
    TParagraphSearch& memo = ParagraphSearch();
    const bool emptyBefore = FLastBoundaryPnt < 0 || FLastBoundaryPnt >= FKwdPnt ||
                             !HasVisibleText(FLastBoundaryPnt, FKwdPnt);
    const bool known =
        memo.from <= start && start < memo.stop && AtTokenStart(PFileData(), memo.from, start);
    std::int32_t parAt = -1;
    if (emptyBefore && known) {
        parAt = memo.at;
        Fpnt = memo.stop;
    } else if (emptyBefore) {
        parAt = FindParagraphMark();
        memo.from = start;
        memo.stop = Fpnt;
        memo.at = parAt;
        memo.blankFrom = -1;
    }
    const bool blank = parAt >= 0 && ((known && memo.blankFrom >= 0 && memo.blankFrom <= start) ||
                                      !HasVisibleText(start, parAt));
    if (blank) {
        if (memo.blankFrom < 0 || memo.blankFrom > start) memo.blankFrom = start;
        // The markup replaces these bytes and the scanner skips them, so
        // their groups and \uc words count now.
        std::string text;
        CutRtString(TemplateTextFb(start, parAt), text, rtf);
        FKillParMarkup = rtf;
        FLastBoundaryPnt = parAt;
        SkipChars(3);
        if (Fpnt <= Flent && PFileAt(Fpnt) == ' ') ++Fpnt;
        return;
    }
    Fpnt = start;
    if (emptyBefore) FLastBoundaryPnt = start;
}

}  // namespace qx
