// A field's raw RTF split into text and markup, and the removal of the
// paragraph mark after a command alone in its paragraph.
#include <gtest/gtest.h>

#include "qxbasereport/scan_probe.h"

using namespace qx;
using qxtest::PosOf;
using qxtest::ScanProbe;

TEST(FieldText, SplitsTextFromMarkup) {
    struct Case {
        const char* raw;
        std::string text;
        std::string markup;
        std::int32_t skipCount = 1;
    };
    const Case cases[] = {
        {R"(Cust{\b omer}Name)", "CustomerName", R"({\b })"},
        {R"(\ldblquote Hello World\rdblquote)", "\u201CHello World\u201D", ""},
        {R"(\lquote x y\rquote )", "'x y'", ""},
        {" a + b ", "a+b", ""},
        {"[First Name]", "First Name", ""},
        {R"(F("a b", [c d]))", "F(\"a b\",c d)", ""},
        {R"(\u1076?)", "\u0434", ""},
        {R"(\u1076 ?x)", "\u0434x", ""},
        {R"(\u1076?)", "\u0434?", "", 0},
        {R"(\uc0\u1076?)", "\u0434?", R"(\uc0)"},
        {R"(\u1076\'e4x)", "\u0434x", "", 1},
        {R"(\u1076??x)", "\u0434x", "", 2},
        {R"(\u-28977?)", "\u8ECF", ""},
        {R"(\u-10179?\u-8704?)", "\U0001F600", ""},
        {R"(\'e4)", "\u00E4", ""},
        {R"(a\'00\'zzb)", "ab", ""},
        {"a^b", "ab", "^"},
        {R"(a\\b\{c\}d\~e)", "a\\b{c}de", ""},
        {R"(\b0abc)", "abc", R"(\b0)"},
        {"ORD}{\\loch\\i\\b\\loch\nERS.CL}{\\loch\\b\\loch\nERK", "ORDERS.CLERK",
         "}{\\loch\\i\\b\\loch\n}{\\loch\\b\\loch\n"},
        {R"(\fs-4 x\-y)", "xy", R"(\fs-4 \-)"},
        {R"({\*\pnseclvl1\pnucrm{\pntxta .}}Name)", "Name", R"({\*\pnseclvl1\pnucrm{\pntxta .}})"},
        {R"({\*\pn x)", "", R"({\*\pn x)"},
        {"\u20ACx", "x", "\u20AC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        ScanProbe probe("{\\rtf1 }");
        probe.SetSkipCount(c.skipCount);
        std::string text, markup;
        probe.CutRtString(c.raw, text, markup);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(markup, c.markup);
    }
}

TEST(FieldText, QuotedTextIsRecognised) {
    ScanProbe probe("{\\rtf1 }");
    std::string text, markup;
    probe.CutRtString(R"(\ldblquote Hello World\rdblquote)", text, markup);
    EXPECT_TRUE(probe.IsQuoted(text));
    probe.CutRtString(R"(\'93Hi\'94)", text, markup);
    EXPECT_EQ(text, "\u201CHi\u201D");
    EXPECT_TRUE(probe.IsQuoted(text));
}

TEST(FieldText, SkipStateFollowsTheMarkup) {
    struct Case {
        const char* raw;
        std::int32_t countAfter;
        std::size_t stackAfter;
    };
    const Case cases[] = {
        {R"({\uc2 x})", 1, 0},  // the group restores the count
        {R"({\uc2 x)", 2, 1},   // an open group keeps it
        {R"(\UC3 x)", 3, 0},    // the "uc" word in any case
        {R"(})", 0, 0},         // popping an empty stack gives 0
        {R"(\uc-1 x)", 1, 0},   // no negative counts
        {R"(\ucx x)", 1, 0},    // no number, no count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        ScanProbe probe("{\\rtf1 }");
        std::string text, markup;
        probe.CutRtString(c.raw, text, markup);
        EXPECT_EQ(probe.SkipCount(), c.countAfter);
        EXPECT_EQ(probe.UcStack().size(), c.stackAfter);
    }
}

TEST(FieldText, ByteEscapesDecodeThroughTheReportCodePage) {
    ScanProbe probe("{\\rtf1 }");
    probe.SetCodePage(1251);
    std::string text, markup;
    probe.CutRtString(R"(\'e4)", text, markup);
    EXPECT_EQ(text, "\u0434");
}

namespace {

// A command field read from `rtf` (the first field), then KillPar.
struct KillParResult {
    std::string markup;
    std::int32_t pnt;
    std::int32_t afterField;
    std::int32_t boundary;
};

// Reads `count` fields from the start of the probe's template, as a
// scanner that got to the last of them alone.
void ReadFields(ScanProbe& probe, int count) {
    std::string field;
    for (int read = 0; read < count && !probe.FileEof();)
        if (probe.GetNextReportField(field)) ++read;
}

KillParResult RunKillPar(const std::string& rtf, std::int32_t boundary) {
    ScanProbe probe(rtf);
    std::string field;
    EXPECT_TRUE(probe.GetNextReportField(field));
    probe.SetLastBoundaryPnt(boundary);
    KillParResult r;
    r.afterField = probe.Pnt();
    probe.KillPar(r.markup);
    r.pnt = probe.Pnt();
    r.boundary = probe.LastBoundaryPnt();
    return r;
}

}  // namespace

TEST(KillPar, RemovesTheParagraphMarkOfACommandAloneInItsParagraph) {
    const std::string rtf = R"({\rtf1 A\par \\SCAN(X)\\{\b0 } \par B})";
    const KillParResult r = RunKillPar(rtf, PosOf(rtf, "\\par"));
    EXPECT_EQ(r.markup, R"({\b0 })");
    EXPECT_EQ(r.pnt, PosOf(rtf, "B}"));  // past "par" and its space
    EXPECT_EQ(r.boundary, PosOf(rtf, "\\par B"));
}

TEST(KillPar, KeepsTheParagraphMarkWhenTheParagraphHasText) {
    struct Case {
        const char* name;
        std::string rtf;
        std::string boundaryAt;  // where the last boundary stands, empty for none
    };
    const Case cases[] = {
        {"text before", R"({\rtf1 A\par Hi \\ENDSCAN\\\par B})", "\\par"},
        {"text after", R"({\rtf1 \\IF(x)\\ more\par B})", ""},
        {"another field after", R"({\rtf1 \\IF(x)\\\\N\\\par B})", ""},
        {"no paragraph mark", R"({\rtf1 \\IF(x)\\\pard B})", ""},
        {"\\pard and \\par1 are no paragraph marks", R"({\rtf1 \\IF(x)\\\pard\par1 x})", ""},
        {"typed backslash before par", R"({\rtf1 \\IF(x)\\\\par.})", ""},
        {"the paragraph ends in a cell", R"({\rtf1 \\IF(x)\\\cell\par B})", ""},
        {"the paragraph ends in a row", R"({\rtf1 \\IF(x)\\\row\par B})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t boundary = c.boundaryAt.empty() ? -1 : PosOf(c.rtf, c.boundaryAt);
        const KillParResult r = RunKillPar(c.rtf, boundary);
        EXPECT_EQ(r.markup, "");
        EXPECT_EQ(r.pnt, r.afterField);
        // A command with nothing visible before it is no text for the next
        // command of its paragraph: the text before that one starts after it.
        EXPECT_EQ(r.boundary, boundary == -1 ? r.afterField : boundary);
    }
}

TEST(KillPar, KeepsMarkupUpToTheParagraphMark) {
    const std::string rtf = R"({\rtf1 \\ENDIF\\\pard\plain\par})";
    const KillParResult r = RunKillPar(rtf, -1);
    EXPECT_EQ(r.markup, R"(\pard\plain)");
    EXPECT_EQ(r.pnt, static_cast<std::int32_t>(rtf.size()));
}

TEST(KillPar, LeavesTheSkipStateOfTextScannedAgain) {
    // The group closed before the paragraph mark is seen again by the
    // scanner when the mark stays; its brace must not be counted twice.
    const std::string rtf = R"({\rtf1 {\uc2 \\IF(x)\\} more\par})";
    ScanProbe probe(rtf);
    std::string field;
    ASSERT_TRUE(probe.GetNextReportField(field));
    ASSERT_EQ(probe.SkipCount(), 2);
    std::string markup;
    probe.KillPar(markup);
    EXPECT_EQ(markup, "");
    EXPECT_EQ(probe.SkipCount(), 2);
    EXPECT_EQ(probe.UcStack().size(), 2u);
    probe.AllFields();
    EXPECT_EQ(probe.SkipCount(), 1);
}

TEST(KillPar, EachCommandOfAParagraphGetsTheAnswerOfASearchOfItsOwn) {
    // The commands of one paragraph share the work of finding its mark and
    // of looking for text before and after them; whatever each is told must
    // be what a search from that command alone finds.
    const std::string run(3000, 'x');
    std::string words;
    for (int i = 0; i < 300; ++i) words += "lorem ipsum ";
    std::string chain;
    for (int i = 0; i < 100; ++i) chain += "\\\\IF(x)\\\\\\\\ENDIF\\\\";
    const std::string cases[] = {
        R"({\rtf1 \\IF(x)\\\\ENDIF\\\\IF(y)\\\\ENDIF\\\par B})",
        "{\\rtf1 \\\\IF(x)\\\\\\\\ENDIF\\\\" + run + "\\par B}",
        "{\\rtf1 \\\\IF(x)\\\\" + run + "\\\\ENDIF\\\\" + run + "\\par B}",
        "{\\rtf1 \\\\IF(x)\\\\\\\\ENDIF\\\\ " + words + "\\par B}",
        "{\\rtf1 \\\\IF(x)\\\\{\\*\\bkmkstart " + run + "}\\\\ENDIF\\\\{\\b0 }\\par B}",
        R"({\rtf1 \\IF(x)\\\\\\ENDIF\\\\\par\par B})",
        R"({\rtf1 \\IF(x)\\\{\\ENDIF\\\}\par B})",
        R"({\rtf1 \\IF(x)\\{\*\bkmkstart a}\\ENDIF\\{\*\bkmkend a}\par B})",
        R"({\rtf1 \\IF(x)\\\\ENDIF\\\cell\par B})",
        R"({\rtf1 \\IF(x)\\\\ENDIF\\ \\par. \\IF(y)\\\par B})",
        "{\\rtf1 " + chain + "text " + chain + "\\par B}",
        "{\\rtf1 text " + chain + run + chain + "\\par B}",
    };
    for (const std::string& rtf : cases) {
        SCOPED_TRACE(rtf.substr(0, 80));
        ScanProbe together(rtf);
        std::string field;
        for (int k = 0; !together.FileEof();) {
            if (!together.GetNextReportField(field)) continue;
            SCOPED_TRACE("command " + std::to_string(k) + ": " + field);
            const std::int32_t boundary = together.LastBoundaryPnt();
            std::string markup;
            together.KillPar(markup);

            ScanProbe alone(rtf);
            ReadFields(alone, k + 1);
            alone.SetLastBoundaryPnt(boundary);
            std::string aloneMarkup;
            alone.KillPar(aloneMarkup);
            EXPECT_EQ(markup, aloneMarkup);
            EXPECT_EQ(together.Pnt(), alone.Pnt());
            EXPECT_EQ(together.LastBoundaryPnt(), alone.LastBoundaryPnt());
            ++k;
        }
    }
}

namespace {

// A scan probe that also answers whether a stretch shows text.
struct VisibleProbe : ScanProbe {
    using qx::TQxBaseRTFReport::HasVisibleText;
    using qx::TQxBaseRTFReport::ShowsTextBetween;
    using ScanProbe::ScanProbe;
};

}  // namespace

TEST(VisibleText, EveryLookGetsTheAnswerOfALookOfItsOwn) {
    // Looks from one place are remembered once they find text; a look
    // after other looks, at another skip state or in another template,
    // must still answer what a first look answers.
    std::string cells;
    for (int i = 0; i < 60; ++i) cells += "\\\\IF(x)\\\\\\cell ";
    const std::string row = "{\\rtf1 \\trowd\\cellx100\\intbl " + cells + "\\row}";
    const std::string cases[] = {
        row,
        "{\\rtf1 \\trowd\\cellx100\\intbl {\\*\\bkmkstart a}" + cells + "\\row}",
        R"({\rtf1 {\uc0 \u32 a\\IF(x)\\}\u32 b\\ENDIF\\\u32 c\\IF(y)\\ d\par})",
        R"({\rtf1 {\fonttbl x}{\info y}\\IF(x)\\{\*\z \\ENDIF\\} \\IF(y)\\ e\par})",
    };
    for (const std::string& rtf : cases) {
        SCOPED_TRACE(rtf.substr(0, 80));
        VisibleProbe warm(rtf);
        std::string field;
        for (int k = 0; !warm.FileEof();) {
            if (!warm.GetNextReportField(field)) continue;
            SCOPED_TRACE("command " + std::to_string(k));
            VisibleProbe fresh(rtf);
            ReadFields(fresh, k + 1);
            ASSERT_EQ(fresh.KwdPnt(), warm.KwdPnt());
            // Places before the command, each once for the fresh probe.
            for (std::int32_t from = 1; from < warm.KwdPnt(); from += 5)
                ASSERT_EQ(warm.HasVisibleText(from, warm.KwdPnt()),
                          fresh.HasVisibleText(from, fresh.KwdPnt()))
                    << "from " << from;
            ++k;
        }
    }
}

TEST(VisibleText, ALookAnswersWhetherTheStretchCutToTextKeepsACharacter) {
    // A look stops at the first character that shows and builds no text:
    // it must agree with cutting the stretch to a field's text, at every
    // skip state. `shows` is the answer at one character to skip.
    struct Case {
        const char* raw;
        bool shows;
    };
    const Case cases[] = {
        {" ", false},
        {"[ ]", false},
        {"[]a", true},
        {"\"\"", true},
        {R"(\ldblquote\rdblquote)", true},
        {R"({\b }{\i })", false},
        {R"({\b x})", true},
        {R"(\u32 ?)", false},
        {R"(\u32 ?x)", true},
        {R"(\uc0\u32?)", true},
        {R"(\u32\'e4 )", false},
        {R"(\u1076?)", true},
        {R"(\u-10179?)", true},
        {R"(\'a0)", true},
        {R"(\~)", false},
        {R"(\\)", true},
        {R"(\{)", true},
        {"^", false},
        {"\t[\t]", false},
    };
    for (const Case& c : cases) {
        const std::string raw = c.raw;
        const std::string rtf = "{\\rtf1 " + raw + "\\par}";
        const std::int32_t from = PosOf(rtf, raw);
        const std::int32_t to = from + static_cast<std::int32_t>(raw.size());
        for (std::int32_t skip : {0, 1, 2}) {
            SCOPED_TRACE(raw + " skipping " + std::to_string(skip));
            VisibleProbe look(rtf);
            look.SetSkipCount(skip);
            ScanProbe cutter("{\\rtf1 }");
            cutter.SetSkipCount(skip);
            std::string text, markup;
            cutter.CutRtString(raw, text, markup);
            EXPECT_EQ(look.HasVisibleText(from, to), !text.empty()) << "text: " << text;
            if (skip == 1) {
                EXPECT_EQ(look.HasVisibleText(from, to), c.shows);
            }
        }
    }
}

TEST(VisibleText, ALookInPartsAnswersAsOneLookOverTheWhole) {
    // A long stretch is looked at in growing parts, each cut where a token
    // starts. Text that only a part's cut seems to free (inside a hidden
    // group or a numbering group, a fallback character) must not count;
    // text past the first parts must.
    const std::string tails[] = {
        "x",
        R"(\u32 x)",
        R"(\u32\'e4 )",
        R"({\*\bkmkstart )" + std::string(300, 'y') + R"(\b y})",
        R"({\*\bkmkstart )" + std::string(300, 'y') + R"(\b y}x)",
        R"({\*\pnseclvl1\pndec{\pntxta )" + std::string(300, '.') + R"(}})",
        R"({\info{\title )" + std::string(1200, 't') + R"(}})",
        R"(\\)",
        R"(\'41)",
    };
    for (const std::string& tail : tails) {
        for (int pad : {0, 1, 2, 80, 81, 82, 83, 84, 85, 340, 341, 342, 343}) {
            std::string raw = std::string(static_cast<std::size_t>(pad % 3), ' ');
            for (int i = 0; i < pad; ++i) raw += "\\b ";
            raw += tail;
            const std::string rtf = "{\\rtf1 " + raw + "\\par}";
            const std::int32_t from = PosOf(rtf, raw);
            const std::int32_t to = from + static_cast<std::int32_t>(raw.size());
            for (std::int32_t skip : {0, 1}) {
                SCOPED_TRACE(tail.substr(0, 30) + " after " + std::to_string(pad) +
                             " words, skipping " + std::to_string(skip));
                VisibleProbe inParts(rtf);
                inParts.SetSkipCount(skip);
                VisibleProbe whole(rtf);
                whole.SetSkipCount(skip);
                EXPECT_EQ(inParts.HasVisibleText(from, to), whole.ShowsTextBetween(from, to));
            }
        }
    }
}

TEST(VisibleText, ARememberedLookCountsOnlyForItsSkipStateAndTemplate) {
    // After \u32 (a blank) the character a reader skips decides: with no
    // characters to skip "a" shows, with one it does not.
    const std::string rtf = R"({\rtf1 \u32 a\par})";
    VisibleProbe probe(rtf);
    const std::int32_t from = PosOf(rtf, "\\u32");
    const std::int32_t to = PosOf(rtf, "\\par");
    probe.SetSkipCount(0);
    EXPECT_TRUE(probe.HasVisibleText(from, to));
    probe.SetSkipCount(1);
    EXPECT_FALSE(probe.HasVisibleText(from, to));
    probe.SetSkipCount(0);
    EXPECT_TRUE(probe.HasVisibleText(from, to));
    EXPECT_FALSE(probe.HasVisibleText(from, PosOf(rtf, " a")));  // a shorter look
    // The same places in a template of the same length without the text.
    const std::string blank = R"({\rtf1 \u32  \par})";
    probe.Load(blank);
    probe.SetSkipCount(0);
    EXPECT_FALSE(probe.HasVisibleText(from, to));
}
