// Large JSON files are checked whole when opened and then read again one
// record at a time, a block of the file at a time, as the cursor moves.
// Whatever falls where one block ends and the next begins, and wherever the
// cursor goes back to, the values must be those of the whole document.
#include <algorithm>

#include "loader_fixture.h"
#include "platform/loaders/json_dataset.h"

using namespace qx;

namespace {

class JsonLargeFile : public qxtest::LoaderTest {};

// Enough records for a file of several megabytes: a large file, read in
// many blocks.
constexpr int kRecords = 30000;

// A piece of a JSON string as written, and the text it stands for.
struct TPiece {
    const char* written;
    const char* text;
};
const TPiece kPieces[] = {
    {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},  // a surrogate pair
    {"\\u00e9", "\xC3\xA9"},
    {"\\\"", "\""},
    {"\\\\", "\\"},
    {"\\/", "/"},
    {"\\n", "\n"},
    {"\\t", "\t"},
    {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},  // raw UTF-8
    {"plain", "plain"},
};
constexpr int kPieceCount = sizeof kPieces / sizeof kPieces[0];

// Record i: a string made almost wholly of escapes (so that most places a
// block may end fall inside one), a long key, an integer beyond 64 bits and
// a number written two ways.
struct TRecord {
    std::string json, text, big;
    double number;
};
TRecord RecordOf(int i) {
    TRecord r;
    std::string written;
    for (int j = 0; j < 5 + i % 11; ++j) {
        const TPiece& piece = kPieces[(i + j) % kPieceCount];
        written += piece.written;
        r.text += piece.text;
    }
    r.big = (i % 2 ? "-" : "") + std::string("98765432109876543210") + std::to_string(i);
    r.number = i + 0.5;
    const std::string number =
        i % 2 ? std::to_string(i) + ".5" : std::to_string(10 * i + 5) + "e-1";
    r.json = "{\"ID\": " + std::to_string(i) + ", \"S\": \"" + written + "\", \"" +
             std::string(20 + i % 7, 'k') + "\": null, \"BIG\": " + r.big + ", \"N\": " + number +
             "}";
    return r;
}

std::string LargeFileText() {
    std::string text = "[\n";
    for (int i = 0; i < kRecords; ++i) text += (i ? ",\n" : "") + RecordOf(i).json;
    return text + "\n]\n";
}

// Whether the current record of `ds` is record i; adds a failure if not.
bool IsRecord(TDataSet& ds, int i) {
    const TRecord r = RecordOf(i);
    if (ds.FieldByName("ID")->AsInteger() == i && ds.FieldByName("S")->AsString() == r.text &&
        ds.FieldByName("BIG")->AsString() == r.big && ds.FieldByName("N")->AsFloat() == r.number)
        return true;
    ADD_FAILURE() << "record " << i << " reads as ID " << ds.FieldByName("ID")->AsString();
    return false;
}

}  // namespace

TEST_F(JsonLargeFile, RecordsAcrossReadBlocksAndGoingBack) {
    auto ds = TJsonDataSet::Open("T", MakeFile("large.json", LargeFileText()));
    ASSERT_EQ(ds->RecordCount(), kRecords);
    EXPECT_EQ(ds->FieldByName("BIG")->DataType(), ftLargeint);
    EXPECT_EQ(ds->FieldByName("N")->DataType(), ftFloat);
    EXPECT_EQ(ds->FieldByName(std::string(20, 'k'))->IsNull(), true);
    int i = 0;
    for (ds->First(); !ds->Eof() && IsRecord(*ds, i); ds->Next()) ++i;
    EXPECT_EQ(i, kRecords);

    // Back to records before and after those whose place is remembered, in
    // no order, and a step back from each.
    for (const int record : {kRecords - 1, 0, 1023, 1024, 1025, 17, kRecords / 2, 2049, 5}) {
        SCOPED_TRACE(record);
        ds->GotoBookmark(std::to_string(record));
        IsRecord(*ds, record);
        if (record == 0) continue;
        ds->Prior();
        IsRecord(*ds, record - 1);
    }
    ds->Last();
    IsRecord(*ds, kRecords - 1);
}

TEST_F(JsonLargeFile, AFileChangedAfterOpeningIsAnError) {
    const std::string text = LargeFileText();
    const std::string file = MakeFile("large.json", text);
    const std::string changed = "Dataset T: " + file + " changed after it was opened";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"cut short", text.substr(0, text.size() / 2)},
        {"other bytes", std::string(text.size(), '}')},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = TJsonDataSet::Open("T", MakeFile("large.json", text));
        MakeFile("large.json", c.text);
        EXPECT_EQ(ErrorOf([&] { ds->GotoBookmark(std::to_string(kRecords - 2)); }), changed);
    }
}

TEST_F(JsonLargeFile, AnOddValueIsToldByItsRecordNumber) {
    // Numbers throughout but for odd values early, late, or both: the
    // warning names the first.
    const struct {
        const char* name;
        std::vector<int> odd;  // records whose X is a word
    } cases[] = {
        {"early", {10}},
        {"late", {kRecords - 10}},
        {"both", {kRecords / 4, kRecords - 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "[\n";
        for (int i = 0; i < kRecords; ++i) {
            const bool odd = std::find(c.odd.begin(), c.odd.end(), i) != c.odd.end();
            text += (i ? ",\n" : "") + std::string("{\"NAME\": \"record number ") +
                    std::to_string(i) + "\", \"X\": " + (odd ? "\"n/a\"" : std::to_string(i)) + "}";
        }
        const std::string file = MakeFile("odd.json", text + "\n]");
        std::vector<std::string> warnings;
        TGuessOptions guess;
        guess.warn = [&](const std::string& f, const std::string& message) {
            warnings.push_back(f + ": " + message);
        };
        auto ds = TJsonDataSet::Open("T", file, {}, guess);
        EXPECT_EQ(ds->FieldByName("X")->DataType(), ftString);
        EXPECT_EQ(warnings, (std::vector<std::string>{
                                file + ": record " + std::to_string(c.odd.front() + 1) +
                                ", field X: \"n/a\" is not a number; the column is read as text"}));
    }
}
