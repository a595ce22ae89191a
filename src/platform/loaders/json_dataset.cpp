#include "platform/loaders/json_dataset.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "platform/internal/unicode.h"
#include "platform/loaders/json_pull.h"
#include "platform/loaders/json_store_builder.h"
#include "platform/loaders/prefetch_reader.h"

namespace qx {

namespace {

using TKind = TJsonStore::TKind;
using TRef = TJsonStore::TRef;
constexpr TRef kNone = TJsonStore::kNone;

// Files smaller than this are parsed whole when opened and their records
// kept: reading them once costs less than reading a file twice, and they
// take little memory. A larger one is read through once to check it and
// survey its records, then read again a record at a time as the report
// runs.
constexpr std::uintmax_t kReadWholeBelowBytes = 1024 * 1024;
// A remembered record offset every this many records.
constexpr std::int64_t kRecordsPerMark = 1024;
// Records from which a large file is parsed ahead on a thread of its own.
constexpr std::int64_t kPrefetchRecords = 4096;

// Where a record of a large file begins.
struct TJsonRecordMark {
    std::int64_t record;  // its number, from 0
    std::int64_t offset;  // in the file
};

// What the values of one key look like over all records.
struct TJsonColumn {
    explicit TJsonColumn(std::string n) : name(std::move(n)) {}
    std::string name;
    bool integers = false, floats = false, booleans = false, strings = false, nested = false;
    bool numericStrings = true;  // every non-empty string is a number
    TTextTypeGuess stringGuess;
    TTypeVotes votes;

    // `record`: the value's record number, for the warning of a column
    // given up as text.
    void See(const TJsonStore& doc, TRef v, std::int64_t record, char decimalSeparator) {
        const TKind kind = doc.Kind(v);
        switch (kind) {
            case TKind::Null:
                return;
            case TKind::False:
            case TKind::True:
                booleans = true;
                break;
            case TKind::Integer:
            case TKind::BigInteger:
                integers = true;
                break;
            case TKind::Float:
                floats = true;
                break;
            case TKind::String:
                strings = true;
                if (doc.Text(v).empty()) return;
                stringGuess.See(doc.Text(v));
                break;
            case TKind::Array:
            case TKind::Object:
                nested = true;
                return;
        }
        const bool text = kind == TKind::String;
        const bool number = text ? votes.Wants(TTypeVotes::vkNumber) &&
                                       ParseNumber(doc.Text(v), scratch, decimalSeparator)
                                 : kind != TKind::False && kind != TKind::True;
        if (text && !number) numericStrings = false;
        Vote(doc, v, record, TTypeVotes::vkNumber, number);
        Vote(doc, v, record, TTypeVotes::vkBoolean, kind == TKind::False || kind == TKind::True);
        if (votes.Wants(TTypeVotes::vkDate))
            Vote(doc, v, record, TTypeVotes::vkDate, text && ParseIso(doc.Text(v), iso));
    }
    void Vote(const TJsonStore& doc, TRef v, std::int64_t record, TTypeVotes::TKind kind,
              bool fits) {
        if (fits)
            votes.Fit(kind);
        else if (votes.Wants(kind))
            votes.Misfit(kind, record, doc.Dump(v));
    }
    // Takes in what `later` saw of the records after these, whose numbers
    // count from `placeBase` + 1.
    void Merge(const TJsonColumn& later, std::int64_t placeBase) {
        integers = integers || later.integers;
        floats = floats || later.floats;
        booleans = booleans || later.booleans;
        strings = strings || later.strings;
        nested = nested || later.nested;
        numericStrings = numericStrings && later.numericStrings;
        stringGuess.Merge(later.stringGuess, placeBase);
        votes.Merge(later.votes, placeBase);
    }
    bool IsField() const { return !nested || integers || floats || booleans || strings; }
    TFieldType Type() const {
        const bool numbers = integers || floats;
        // Numbers, some written as text ("249,00" in the locale's form).
        if (numbers && strings && numericStrings && !booleans && !nested) return ftFloat;
        const int kinds = numbers + booleans + strings + nested;
        if (kinds != 1) return ftString;
        if (booleans) return ftBoolean;
        if (floats) return ftFloat;
        if (integers) return ftLargeint;
        const TFieldType t = stringGuess.Type();
        return t == ftDate || t == ftDateTime ? t : ftString;
    }

  private:
    double scratch = 0;
    TIsoValue iso;
};

// The value `v` as a value of a field of `type` (into the storage `out`
// has); false when it does not fit.
bool ValueFromJson(const TJsonStore& doc, TRef v, TFieldType type, TFieldValue& out,
                   char decimalSeparator) {
    const TKind kind = doc.Kind(v);
    if (kind == TKind::Null) {
        out = {};
        return true;
    }
    if (kind == TKind::String) {
        const std::string_view s = doc.Text(v);
        if (s.empty() && !IsTextType(type)) {
            out = {};
            return true;
        }
        return ValueFromText(s, type, out, decimalSeparator);
    }
    if (IsTextType(type)) {
        AssignText(out, doc.Dump(v));
        return true;
    }
    out = {};
    if (type == ftBoolean) {
        if (kind != TKind::True && kind != TKind::False) return false;
        out = kind == TKind::True;
        return true;
    }
    const bool number = kind == TKind::Integer || kind == TKind::BigInteger || kind == TKind::Float;
    if (!number || IsDateTimeType(type)) return false;
    if (kind == TKind::BigInteger) return ValueFromText(doc.Text(v), type, out, '.');
    if (IsIntegerType(type)) {
        if (kind != TKind::Integer) return false;
        out = doc.Integer(v);
        return true;
    }
    out = kind == TKind::Integer ? static_cast<double>(doc.Integer(v)) : doc.Float(v);
    return true;
}

// Of each field, the value `record` gives it (kNone: none): the member
// whose key is the field's name, else the first whose key is the name in
// other case. `fieldOfKey` tells of each key of the document its field
// (-1: none) times two, plus one when the key is the field's name exactly.
void ChooseValues(const TJsonStore& doc, TRef record, const std::vector<int>& fieldOfKey,
                  std::vector<TRef>& chosen) {
    std::fill(chosen.begin(), chosen.end(), kNone);
    doc.ForEachMember(record, [&](std::uint32_t key, TRef value) {
        const int field = fieldOfKey[key];
        if (field < 0) return;
        TRef& slot = chosen[static_cast<std::size_t>(field >> 1)];
        if ((field & 1) != 0 || slot == kNone) slot = value;
    });
}

// The values of `record` (a record's values, into `values`' storage);
// `chosen` is room for the choice of ChooseValues.
void RecordValues(const TJsonStore& doc, TRef record, const std::vector<int>& fieldOfKey,
                  const std::vector<TFieldType>& types, std::vector<TRef>& chosen,
                  std::vector<TFieldValue>& values, char decimalSeparator) {
    ChooseValues(doc, record, fieldOfKey, chosen);
    values.resize(types.size());
    for (std::size_t c = 0; c < types.size(); ++c) {
        // Every value was checked when the dataset was opened.
        if (chosen[c] == kNone)
            values[c] = {};
        else
            ValueFromJson(doc, chosen[c], types[c], values[c], decimalSeparator);
    }
}

class TJsonReader : public TRecordReader {
  public:
    TJsonReader(const TJsonStore& doc, const std::vector<TRef>& records,
                const std::vector<int>& fieldOfKey, const std::vector<TFieldType>& types,
                char decimalSeparator)
        : FDoc(doc),
          FRecords(records),
          FFieldOfKey(fieldOfKey),
          FTypes(types),
          FChosen(types.size()),
          FDecimalSeparator(decimalSeparator) {}

    void Rewind() override { FNext = 0; }
    void SeekRecord(std::int64_t index) override { FNext = static_cast<std::size_t>(index); }
    std::int64_t KnownCount() const override { return static_cast<std::int64_t>(FRecords.size()); }
    bool ReadNext(std::vector<TFieldValue>& values) override {
        if (FNext >= FRecords.size()) return false;
        RecordValues(FDoc, FRecords[FNext++], FFieldOfKey, FTypes, FChosen, values,
                     FDecimalSeparator);
        return true;
    }

  private:
    const TJsonStore& FDoc;
    const std::vector<TRef>& FRecords;
    const std::vector<int>& FFieldOfKey;
    const std::vector<TFieldType>& FTypes;
    std::vector<TRef> FChosen;
    char FDecimalSeparator;
    std::size_t FNext = 0;
};

// What the first reading of a large file finds of its records, the
// elements of its root array, one at a time: the columns and what their
// values tell of their types, the number of records, whether each is an
// object, and where every so many of them begin.
class TJsonSurvey : public TJsonElementSink {
  public:
    explicit TJsonSurvey(char decimalSeparator) : FDecimalSeparator(decimalSeparator) {}

    void Element(const TJsonStore& record, std::int64_t offset) override {
        ++FCount;
        if (!record.IsObject(TJsonStore::kRoot)) {
            FAllObjects = false;
            return;
        }
        if ((FCount - 1) % kRecordsPerMark == 0) FMarks.push_back({FCount - 1, offset});
        if (FColumnOfKey.size() < record.KeyCount()) FColumnOfKey.resize(record.KeyCount(), -1);
        record.ForEachMember(TJsonStore::kRoot, [&](std::uint32_t key, TRef value) {
            FColumns[ColumnOf(record, key)].See(record, value, FCount, FDecimalSeparator);
        });
    }
    void Append(TJsonElementSink& later) override {
        auto& rest = static_cast<TJsonSurvey&>(later);
        for (TJsonColumn& column : rest.FColumns) {
            const auto [it, fresh] = FColumnOfName.emplace(UpperCase(column.name), FColumns.size());
            if (fresh)
                FColumns.emplace_back(column.name).Merge(column, FCount);
            else
                FColumns[it->second].Merge(column, FCount);
        }
        for (const TJsonRecordMark& mark : rest.FMarks)
            FMarks.push_back({FCount + mark.record, mark.offset});
        FCount += rest.FCount;
        FAllObjects = FAllObjects && rest.FAllObjects;
    }

    bool AllObjects() const { return FAllObjects; }
    std::int64_t Count() const { return FCount; }
    const std::vector<TJsonColumn>& Columns() const { return FColumns; }
    std::vector<TJsonRecordMark> TakeMarks() { return std::move(FMarks); }

  private:
    std::size_t ColumnOf(const TJsonStore& record, std::uint32_t key) {
        int& c = FColumnOfKey[key];
        if (c < 0) {
            const auto [it, fresh] =
                FColumnOfName.emplace(UpperCase(record.Key(key)), FColumns.size());
            if (fresh) FColumns.emplace_back(record.Key(key));
            c = static_cast<int>(it->second);
        }
        return static_cast<std::size_t>(c);
    }

    char FDecimalSeparator;
    std::vector<TJsonColumn> FColumns;
    // Each column once found, by its name upper-cased and by the keys of
    // the records' store.
    std::unordered_map<std::string, std::size_t> FColumnOfName;
    std::vector<int> FColumnOfKey;
    std::int64_t FCount = 0;
    bool FAllObjects = true;
    std::vector<TJsonRecordMark> FMarks;
};

// Reads the records of a large file while the report runs, each parsed
// alone from the file as the cursor reaches it (see json_pull.h).
class TJsonFileReader : public TRecordReader {
  public:
    TJsonFileReader(const std::string& dataSetName, const std::string& file,
                    std::vector<TJsonRecordMark> marks, std::int64_t count,
                    std::vector<std::string> names, std::vector<TFieldType> types,
                    char decimalSeparator)
        : FPull(dataSetName, file),
          FMarks(std::move(marks)),
          FCount(count),
          FNames(std::move(names)),
          FTypes(std::move(types)),
          FBuilder(FRecord),
          FChosen(FTypes.size()),
          FDecimalSeparator(decimalSeparator) {
        for (std::size_t c = 0; c < FNames.size(); ++c)
            FFieldOfName.emplace(UpperCase(FNames[c]), c);
        Rewind();
    }

    void Rewind() override { SeekRecord(0); }
    void SeekRecord(std::int64_t index) override {
        FNext = index;
        if (index >= FCount) return;
        // The last mark at or before the record, and on from there.
        const auto after = std::upper_bound(
            FMarks.begin(), FMarks.end(), index,
            [](std::int64_t i, const TJsonRecordMark& mark) { return i < mark.record; });
        const TJsonRecordMark& mark = *(after - 1);
        FPull.Seek(mark.offset);
        for (std::int64_t i = mark.record; i < index; ++i) {
            FPull.SkipValue();
            if (!FPull.AnotherElement()) FPull.Changed();
        }
        FAtRecord = true;
    }
    std::int64_t KnownCount() const override { return FCount; }
    bool ReadNext(std::vector<TFieldValue>& values) override {
        if (FNext >= FCount) return false;
        if (!FAtRecord && !FPull.AnotherElement()) FPull.Changed();
        FRecord.Clear();
        FBuilder.Reset();
        FAtRecord = false;
        FPull.ReadValue(FBuilder);
        if (!FRecord.IsObject(TJsonStore::kRoot)) FPull.Changed();
        ++FNext;
        MapNewKeys();
        RecordValues(FRecord, TJsonStore::kRoot, FFieldOfKey, FTypes, FChosen, values,
                     FDecimalSeparator);
        return true;
    }

  private:
    // The field of each key the records' store has come to know.
    void MapNewKeys() {
        for (auto key = static_cast<std::uint32_t>(FFieldOfKey.size()); key < FRecord.KeyCount();
             ++key) {
            const auto it = FFieldOfName.find(UpperCase(FRecord.Key(key)));
            FFieldOfKey.push_back(
                it == FFieldOfName.end()
                    ? -1
                    : static_cast<int>(it->second * 2 + (FNames[it->second] == FRecord.Key(key))));
        }
    }

    TJsonPull FPull;
    std::vector<TJsonRecordMark> FMarks;
    std::int64_t FCount;
    std::vector<std::string> FNames;
    std::vector<TFieldType> FTypes;
    std::unordered_map<std::string, std::size_t> FFieldOfName;
    TJsonStore FRecord;  // the record read last
    TJsonStoreBuilder FBuilder;
    std::vector<int> FFieldOfKey;
    std::vector<TRef> FChosen;
    char FDecimalSeparator;
    std::int64_t FNext = 0;  // the record ReadNext reads
    bool FAtRecord = false;  // the file is read up to a record's start
};

}  // namespace

std::unique_ptr<TJsonDataSet> TJsonDataSet::OpenLarge(const std::string& name,
                                                      const std::string& file,
                                                      const TGuessOptions& guess) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size < kReadWholeBelowBytes) return nullptr;
    const char separator = guess.decimalSeparator;
    auto sink = TJsonStore::ReadElements(
        name, file, [separator] { return std::make_unique<TJsonSurvey>(separator); });
    if (!sink) return nullptr;
    auto& survey = static_cast<TJsonSurvey&>(*sink);
    if (!survey.AllObjects()) FailDataSet(name, file + ": every row must be an object");
    return std::unique_ptr<TJsonDataSet>(new TJsonDataSet(name, file, guess, survey));
}

TJsonDataSet::TJsonDataSet(const std::string& name, const std::string& file,
                           const TGuessOptions& guess, TJsonElementSink& sink)
    : TStreamDataSet(name), FFile(file), FWhere(file), FGuess(guess) {
    auto& survey = static_cast<TJsonSurvey&>(sink);
    for (const TJsonColumn& column : survey.Columns()) {
        if (!column.IsField()) continue;
        FNames.push_back(column.name);
        FTypes.push_back(column.Type());
        const std::string warning = FTypes.back() == ftString
                                        ? column.votes.GivenUpWarning("record", column.name)
                                        : std::string();
        if (!warning.empty() && FGuess.warn) FGuess.warn(FWhere, warning);
    }
    for (std::size_t c = 0; c < FNames.size(); ++c) AddField(FNames[c], FTypes[c]);
    auto reader = std::make_unique<TJsonFileReader>(name, file, survey.TakeMarks(), survey.Count(),
                                                    FNames, FTypes, FGuess.decimalSeparator);
    // Records are parsed a batch ahead on a thread of their own while the
    // report runs, as a large CSV file's are.
    if (survey.Count() >= kPrefetchRecords)
        SetReader(std::make_unique<TPrefetchReader>(std::move(reader)));
    else
        SetReader(std::move(reader));
    First();
}

const std::shared_ptr<const TJsonStore>& TJsonDataSet::Document() {
    // A large file read one record at a time is read whole once a detail
    // needs its records' nested arrays.
    if (!FDoc && !FFile.empty()) {
        FDoc = TJsonStore::FromFile(Name(), FFile);
        AddRecords(TJsonStore::kRoot);
        FShown = &FAll;
    }
    return FDoc;
}

std::unique_ptr<TJsonDataSet> TJsonDataSet::Open(const std::string& name, const std::string& source,
                                                 const TColumnTypes& types,
                                                 const TGuessOptions& guess) {
    std::string file = source, pointer;
    const std::size_t hash = source.rfind('#');
    if (hash != std::string::npos && (hash + 1 == source.size() || source[hash + 1] == '/')) {
        file = source.substr(0, hash);
        pointer = source.substr(hash + 1);
    }
    if (pointer.empty() && types.empty())
        if (auto large = OpenLarge(name, file, guess)) return large;
    auto doc = TJsonStore::FromFile(name, file);
    if (pointer.empty())
        return std::make_unique<TJsonDataSet>(name, doc, TJsonStore::kRoot, types, file, guess);
    const TRef place = doc->AtPointer(pointer);
    if (place == kNone) FailDataSet(name, file + " has nothing at " + pointer);
    return std::make_unique<TJsonDataSet>(name, doc, place, types, file + "#" + pointer, guess);
}

TJsonDataSet::TJsonDataSet(const std::string& name, std::shared_ptr<const TJsonStore> doc, TRef at,
                           const TColumnTypes& types, const std::string& where,
                           const TGuessOptions& guess)
    : TStreamDataSet(name), FDoc(std::move(doc)), FWhere(where), FGuess(guess) {
    TRef records = at;
    TRef declared = kNone;
    if (FDoc->IsObject(at)) {
        records = FDoc->FindKey(at, "rows");
        if (records == kNone || !FDoc->IsArray(records))
            FailDataSet(Name(), FWhere + ": \"rows\" must be an array");
        declared = FDoc->FindKey(at, "fields");
        if (declared != kNone && !FDoc->IsObject(declared))
            FailDataSet(Name(), FWhere + ": \"fields\" must be an object of type names");
    } else if (!FDoc->IsArray(at)) {
        FailDataSet(Name(), FWhere + ": expected an array of objects");
    }
    AddRecords(records);
    DefineFields(types, declared);
    FShown = &FAll;
    SetReader(
        std::make_unique<TJsonReader>(*FDoc, FAll, FFieldOfKey, FTypes, FGuess.decimalSeparator));
    First();
}

TJsonDataSet::TJsonDataSet(const std::string& name, TJsonDataSet& master, const std::string& key,
                           const TColumnTypes& types)
    : TStreamDataSet(name),
      FDoc(master.Document()),
      FJsonMaster(&master),
      FKey(key),
      FWhere(master.FWhere + " (" + master.Name() + "." + key + ")"),
      FGuess(master.FGuess) {
    for (const TRef owner : master.AllRecords()) {
        const TRef array = FDoc->FindKey(owner, key);
        if (array == kNone || FDoc->Kind(array) == TKind::Null) continue;
        if (!FDoc->IsArray(array))
            FailDataSet(Name(),
                        FWhere + ": " + key + " of a " + master.Name() + " record is not an array");
        AddRecords(array);
    }
    DefineFields(types, kNone);
    TStreamDataSet::SetMaster(&master);
    MasterMoved();
}

TJsonDataSet::~TJsonDataSet() = default;

void TJsonDataSet::AddRecords(TRef array) {
    FDoc->ForEachElement(array, [&](TRef record) {
        if (!FDoc->IsObject(record)) FailDataSet(Name(), FWhere + ": every row must be an object");
        FAll.push_back(record);
    });
}

void TJsonDataSet::DefineFields(const TColumnTypes& types, TRef declared) {
    std::vector<TJsonColumn> columns;
    if (declared != kNone)
        FDoc->ForEachMember(declared, [&](std::uint32_t key, TRef value) {
            TFieldType type = ftString;
            if (FDoc->Kind(value) != TKind::String ||
                !FieldTypeFromName(std::string(FDoc->Text(value)), type))
                FailDataSet(Name(), FWhere + ": unknown type " + FDoc->Dump(value) + " of field " +
                                        FDoc->Key(key));
            columns.emplace_back(FDoc->Key(key));
            FNames.push_back(FDoc->Key(key));
            FTypes.push_back(type);
        });
    const std::size_t declaredCount = columns.size();
    // Each key's column once found: a key names the same column throughout.
    // Names are found by their upper-cased text, so an object of many keys
    // costs time linear in its size.
    std::unordered_map<std::string, int> columnOfName;
    for (std::size_t c = 0; c < columns.size(); ++c)
        columnOfName.emplace(UpperCase(columns[c].name), static_cast<int>(c));
    std::vector<int> columnOfKey(FDoc->KeyCount(), -1);
    const char separator = FGuess.decimalSeparator;
    std::int64_t number = 0;
    for (const TRef record : FAll) {
        ++number;
        FDoc->ForEachMember(record, [&](std::uint32_t key, TRef value) {
            int& c = columnOfKey[key];
            if (c < 0) {
                const auto [it, fresh] = columnOfName.emplace(UpperCase(FDoc->Key(key)),
                                                              static_cast<int>(columns.size()));
                if (fresh) columns.emplace_back(FDoc->Key(key));
                c = it->second;
            }
            columns[static_cast<std::size_t>(c)].See(*FDoc, value, number, separator);
        });
    }
    for (std::size_t c = declaredCount; c < columns.size(); ++c) {
        if (!columns[c].IsField()) continue;
        const TFieldType given = GivenType(types, columns[c].name);
        FNames.push_back(columns[c].name);
        FTypes.push_back(given != ftUnknown ? given : columns[c].Type());
        const std::string warning = given == ftUnknown && FTypes.back() == ftString
                                        ? columns[c].votes.GivenUpWarning("record", columns[c].name)
                                        : std::string();
        if (!warning.empty() && FGuess.warn) FGuess.warn(FWhere, warning);
    }
    for (std::size_t c = 0; c < FNames.size(); ++c) {
        if (c < declaredCount && GivenType(types, FNames[c]) != ftUnknown)
            FTypes[c] = GivenType(types, FNames[c]);
        AddField(FNames[c], FTypes[c]);
    }
    std::unordered_map<std::string, std::size_t> fieldOfName;
    for (std::size_t c = 0; c < FNames.size(); ++c) fieldOfName.emplace(UpperCase(FNames[c]), c);
    FFieldOfKey.assign(FDoc->KeyCount(), -1);
    for (std::uint32_t key = 0; key < FDoc->KeyCount(); ++key) {
        const auto it = fieldOfName.find(UpperCase(FDoc->Key(key)));
        if (it == fieldOfName.end()) continue;
        const std::size_t c = it->second;
        FFieldOfKey[key] = static_cast<int>(c * 2 + (FNames[c] == FDoc->Key(key)));
    }
    // Check every value now, so that a bad one fails before a report is
    // written, not in the middle of it. A column whose type was read from
    // its own numbers, booleans or strings takes each of them as it is:
    // only given types and dates need the check.
    std::vector<std::size_t> checked;
    for (std::size_t c = 0; c < FNames.size(); ++c)
        if (c < declaredCount || GivenType(types, FNames[c]) != ftUnknown ||
            IsDateTimeType(FTypes[c]))
            checked.push_back(c);
    if (!checked.empty()) CheckValues(checked);
}

void TJsonDataSet::CheckValues(const std::vector<std::size_t>& columns) const {
    std::vector<TRef> chosen(FNames.size());
    TFieldValue value;
    for (std::size_t r = 0; r < FAll.size(); ++r) {
        ChooseValues(*FDoc, FAll[r], FFieldOfKey, chosen);
        for (const std::size_t c : columns)
            if (chosen[c] != kNone &&
                !ValueFromJson(*FDoc, chosen[c], FTypes[c], value, FGuess.decimalSeparator))
                FailDataSet(Name(), FWhere + ": record " + std::to_string(r + 1) + ": value " +
                                        FDoc->Dump(chosen[c]) + " of field " + FNames[c] +
                                        " does not fit its field type");
    }
}

void TJsonDataSet::ShowRecords(TRef array) {
    FShownOfMaster.clear();
    if (array != kNone)
        FDoc->ForEachElement(array, [&](TRef record) { FShownOfMaster.push_back(record); });
    FShown = &FShownOfMaster;
    SetReader(std::make_unique<TJsonReader>(*FDoc, *FShown, FFieldOfKey, FTypes,
                                            FGuess.decimalSeparator));
    First();
}

TJsonStore::TRef TJsonDataSet::CurrentObject() const {
    const std::int64_t i = CurrentIndex();
    if (FShown == nullptr || i < 0) return kNone;
    return (*FShown)[static_cast<std::size_t>(i)];
}

void TJsonDataSet::MasterMoved() {
    // Master() rather than FJsonMaster: it is cleared when the master goes.
    const auto* master = static_cast<const TJsonDataSet*>(Master());
    const TRef owner = master == nullptr ? kNone : master->CurrentObject();
    const TRef array = owner == kNone ? kNone : FDoc->FindKey(owner, FKey);
    ShowRecords(array != kNone && FDoc->IsArray(array) ? array : kNone);
}

void TJsonDataSet::SetMaster(TDataSet* master) {
    if (master != nullptr && master != FJsonMaster)
        FailDataSet(Name(), "a JSON dataset follows only the master it was made from");
    if (master == nullptr) FJsonMaster = nullptr;
    TStreamDataSet::SetMaster(master);
    if (master == nullptr) ShowRecords(kNone);
}

std::unique_ptr<TJsonDataSet> DataSetFromJson(const std::string& name, const nlohmann::json& doc) {
    return std::make_unique<TJsonDataSet>(name, TJsonStore::FromJson(doc), TJsonStore::kRoot);
}

}  // namespace qx
