#include "platform/loaders/json_store.h"

#include "platform/loaders/json_store_builder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stop_token>
#include <thread>

#include "platform/internal/unicode.h"
#include "platform/loaders/column_types.h"
#include "platform/loaders/split_point.h"

namespace qx {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kTextBlockBytes = 256 * 1024;
constexpr std::size_t kReadBlockBytes = 256 * 1024;

// Thrown out of the parser on a thread whose work is no longer wanted.
struct TParseCancelled {};

class TJsonInput;

// The bytes of a file as the parser reads them, a block at a time: the
// document is never in memory as text. Reading may start at an offset,
// after a few bytes that are not in the file, and may stop once at an
// offset to look at the parse so far.
class TFileBytes {
  public:
    TFileBytes(const std::string& dataSetName, const std::string& file)
        : FName(dataSetName), FPath(file), FStream(std::fopen(file.c_str(), "rb")) {
        if (FStream == nullptr) FailDataSet(FName, "cannot read " + FPath);
        std::setvbuf(FStream, nullptr, _IONBF, 0);
        FBlock.resize(kReadBlockBytes);
    }
    ~TFileBytes() { std::fclose(FStream); }
    TFileBytes(const TFileBytes&) = delete;
    TFileBytes& operator=(const TFileBytes&) = delete;

    // Reading starts at `offset`, after `prefix` (which must outlive it).
    void Start(std::int64_t offset, std::string_view prefix) {
        if (std::fseek(FStream, static_cast<long>(offset), SEEK_SET) != 0)
            FailDataSet(FName, "cannot read " + FPath);
        FOffset = offset;
        FPrefix = prefix;
    }
    // `onStop` runs once, before the byte at `offset` is read; it may end
    // the parse by throwing.
    void StopAt(std::int64_t offset, std::function<void()> onStop) {
        FStopAt = offset;
        FOnStop = std::move(onStop);
    }
    // Reading throws TParseCancelled once `token` asks it to stop.
    void CancelWith(std::stop_token token) { FCancel = std::move(token); }

    // The next bytes, [begin, end), for `reader`; false at the end of the
    // file.
    bool Next(const char*& begin, const char*& end, const TJsonInput* reader) {
        FReader = reader;
        if (!FPrefix.empty()) {
            begin = FPrefix.data();
            end = begin + FPrefix.size();
            FBlockOffset = FOffset - static_cast<std::int64_t>(FPrefix.size());
            FBlockBegin = begin;
            FPrefix = {};
            return true;
        }
        if (FCancel.stop_requested()) throw TParseCancelled{};
        if (FOffset == FStopAt) {
            FStopAt = -1;
            FOnStop();
        }
        std::size_t want = FBlock.size();
        if (FStopAt > FOffset)
            want = static_cast<std::size_t>(
                std::min<std::int64_t>(FStopAt - FOffset, static_cast<std::int64_t>(want)));
        const std::size_t n = std::fread(FBlock.data(), 1, want, FStream);
        if (n == 0 && std::ferror(FStream)) FailDataSet(FName, "cannot read " + FPath);
        FBlockOffset = FOffset;
        FBlockBegin = FBlock.data();
        FOffset += static_cast<std::int64_t>(n);
        begin = FBlock.data();
        end = begin + n;
        return n != 0;
    }
    // The offset in the file of the byte the parser takes next.
    std::int64_t Offset() const;

  private:
    std::string FName;
    std::string FPath;
    std::FILE* FStream;
    std::vector<char> FBlock;
    std::int64_t FOffset = 0;  // of the next byte read from the file
    // The block the parser reads now (the prefix, or bytes of the file),
    // where it begins in the file, and the parser's input reading it.
    const char* FBlockBegin = nullptr;
    std::int64_t FBlockOffset = 0;
    const TJsonInput* FReader = nullptr;
    std::string_view FPrefix;
    std::int64_t FStopAt = -1;
    std::function<void()> FOnStop;
    std::stop_token FCancel;
};

// The parser's input, as its input adapters give it: a byte at a time
// from the block at hand, which the lexer's inner loop inlines.
class TJsonInput {
  public:
    using char_type = char;
    explicit TJsonInput(TFileBytes& bytes) : FBytes(&bytes) {}
    std::char_traits<char>::int_type get_character() {
        if (FAt == FEnd && !FBytes->Next(FAt, FEnd, this)) return std::char_traits<char>::eof();
        return std::char_traits<char>::to_int_type(*FAt++);
    }
    const char* At() const { return FAt; }

  private:
    TFileBytes* FBytes;
    const char* FAt = nullptr;
    const char* FEnd = nullptr;
};

std::int64_t TFileBytes::Offset() const {
    return FReader == nullptr ? FOffset : FBlockOffset + (FReader->At() - FBlockBegin);
}

// Parses the bytes into the builder's store, as one JSON value.
template <typename Builder>
void ParseBytes(TFileBytes& bytes, Builder& builder) {
    nlohmann::detail::parser<Json, TJsonInput>(TJsonInput(bytes)).sax_parse(&builder, true);
}

// Line and column (from 1) of byte `offset` (from 1) of `file`.
std::string LineAndColumn(const std::string& file, std::size_t offset) {
    std::size_t line = 1, column = 1, at = 0;
    if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
        char block[65536];
        std::size_t n = 0;
        while (at + 1 < offset && (n = std::fread(block, 1, sizeof block, f)) > 0)
            for (std::size_t i = 0; i < n && at + 1 < offset; ++i, ++at) {
                if (block[i] == '\n') {
                    ++line;
                    column = 1;
                } else {
                    ++column;
                }
            }
        std::fclose(f);
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// nlohmann's message without its "[json.exception.<kind>.<id>] " prefix.
std::string ExceptionReason(const std::string& what) {
    const std::size_t end = what.find("] ");
    return what.starts_with("[json.exception.") && end != std::string::npos ? what.substr(end + 2)
                                                                            : what;
}

// The reason in a parse error's text, without its place (given apart).
std::string ParseReason(const std::string& what) {
    const std::size_t column = what.find("column ");
    const std::size_t colon = what.find(": ", column == std::string::npos ? 0 : column);
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

}  // namespace

namespace {

// Thrown out of the parser where the part of the file parsed on a second
// thread begins.
struct TFirstPartDone {};

// What a second thread makes of the elements of a document's root array
// from `split` on, parsed as the elements of an array that the parse opens
// itself: `parse` parses the bytes it is given into something of its own.
class TJsonSecondPart {
  public:
    TJsonSecondPart(const std::string& dataSetName, const std::string& file, std::int64_t split,
                    std::function<void(TFileBytes&)> parse)
        : FThread(
              [this, dataSetName, file, split, parse = std::move(parse)](std::stop_token cancel) {
                  try {
                      TFileBytes bytes(dataSetName, file);
                      bytes.Start(split, "[");
                      bytes.CancelWith(std::move(cancel));
                      parse(bytes);
                      FParsed = true;
                  } catch (...) {
                      // The parse of the whole file meets the same fault and
                      // reports it.
                  }
              }) {}

    void Cancel() { FThread.request_stop(); }
    // Waits for the thread: false when the parse met a fault.
    bool Parsed() {
        FThread.join();
        return FParsed;
    }

  private:
    bool FParsed = false;
    std::jthread FThread;  // last: it works on the members above
};

// Parses `file` with `handler`, a large array whose elements from `split`
// (see JsonSplitPoint) on are parsed on a second thread meanwhile by
// `parseRest`: the parse here stops where they begin, if that is between
// two of the array's own elements, and `joinRest` takes them in when the
// second thread parsed them without fault. False when that thread met a
// fault (or could not be started): the file is to be parsed again from the
// start, so that the fault is reported as such a parse reports it (its
// text tells what was read before it). A fault before the stop is raised
// as it is. Stopping only between the array's own elements (after a ",")
// is what makes the second part's parse one of the rest: elsewhere, text
// that is no valid rest of the document may still parse as an array to the
// end.
template <typename Handler>
bool ParseInParts(TFileBytes& bytes, Handler& handler, const std::string& dataSetName,
                  const std::string& file, std::int64_t split,
                  std::function<void(TFileBytes&)> parseRest,
                  const std::function<void()>& joinRest) {
    const auto second =
        StartSecondPart<TJsonSecondPart>(dataSetName, file, split, std::move(parseRest));
    if (!second) return false;
    bool atSplit = false;
    bytes.StopAt(split, [&] {
        if (!handler.BetweenRootElements()) {  // inside a record: read on
            second->Cancel();
            return;
        }
        atSplit = true;
        throw TFirstPartDone{};
    });
    try {
        ParseBytes(bytes, handler);
    } catch (const TFirstPartDone&) {
    }
    if (!atSplit) return true;
    if (!second->Parsed()) return false;
    joinRest();
    return true;
}

// The document of `file`, parsed into a store.
std::shared_ptr<TJsonStore> ParseStore(const std::string& dataSetName, const std::string& file) {
    auto store = std::make_shared<TJsonStore>();
    const std::int64_t split = JsonSplitPoint(file);
    if (split >= 0) {
        TFileBytes bytes(dataSetName, file);
        TJsonStoreBuilder builder(*store);
        TJsonStore rest;
        const auto parseRest = [&rest](TFileBytes& restBytes) {
            TJsonStoreBuilder restBuilder(rest);
            ParseBytes(restBytes, restBuilder);
        };
        if (ParseInParts(bytes, builder, dataSetName, file, split, parseRest,
                         [&] { builder.EndWith(rest); }))
            return store;
        store = std::make_shared<TJsonStore>();
    }
    TFileBytes bytes(dataSetName, file);
    TJsonStoreBuilder builder(*store);
    ParseBytes(bytes, builder);
    return store;
}

// Thrown out of the parser when the document turns out to be no array.
struct TNotAnArray {};

// Takes the parser's events, one element of the root array at a time, into
// a store of the element alone, which it gives to a sink and then empties.
class TElementHandler {
  public:
    TElementHandler(TJsonElementSink& sink, const TFileBytes& bytes)
        : FSink(sink), FBytes(bytes), FBuilder(FElement) {}

    bool null() {
        return Scalar([&] { FBuilder.null(); });
    }
    bool boolean(bool v) {
        return Scalar([&] { FBuilder.boolean(v); });
    }
    bool number_integer(Json::number_integer_t v) {
        return Scalar([&] { FBuilder.number_integer(v); });
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        return Scalar([&] { FBuilder.number_unsigned(v); });
    }
    bool number_float(Json::number_float_t v, const Json::string_t& written) {
        return Scalar([&] { FBuilder.number_float(v, written); });
    }
    bool string(Json::string_t& v) {
        return Scalar([&] { FBuilder.string(v); });
    }
    bool binary(Json::binary_t& v) {
        return Scalar([&] { FBuilder.binary(v); });
    }
    bool start_object(std::size_t n) {
        if (FDepth == 0) throw TNotAnArray{};
        return Open([&] { FBuilder.start_object(n); });
    }
    bool start_array(std::size_t n) {
        if (FDepth == 0) {
            FDepth = 1;
            return true;
        }
        return Open([&] { FBuilder.start_array(n); });
    }
    bool end_object() {
        return Close([&] { FBuilder.end_object(); });
    }
    bool end_array() {
        if (FDepth == 1) {
            FDepth = 0;
            return true;
        }
        return Close([&] { FBuilder.end_array(); });
    }
    bool key(Json::string_t& k) { return FBuilder.key(k); }
    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        throw e;
    }
    bool BetweenRootElements() const { return FDepth == 1; }

  private:
    template <typename Build>
    bool Scalar(Build build) {
        if (FDepth == 0) throw TNotAnArray{};
        if (FDepth == 1) FOffset = -1;
        build();
        if (FDepth == 1) Give();
        return true;
    }
    template <typename Build>
    bool Open(Build build) {
        // The parser has just read the bracket.
        if (FDepth == 1) FOffset = FBytes.Offset() - 1;
        ++FDepth;
        build();
        return true;
    }
    template <typename Build>
    bool Close(Build build) {
        --FDepth;
        build();
        if (FDepth == 1) Give();
        return true;
    }
    void Give() {
        FSink.Element(FElement, FOffset);
        FElement.Clear();
    }

    TJsonElementSink& FSink;
    const TFileBytes& FBytes;
    TJsonStore FElement;
    TJsonStoreBuilder FBuilder;
    std::size_t FDepth = 0;
    std::int64_t FOffset = -1;  // of the element being read
};

// The elements of the root array of `file`, given to a sink `makeSink`
// makes (see TJsonStore::ReadElements).
std::unique_ptr<TJsonElementSink> ParseElements(const std::string& dataSetName,
                                                const std::string& file,
                                                const TJsonSinkMaker& makeSink) {
    const std::int64_t split = JsonSplitPoint(file);
    if (split >= 0) {
        auto sink = makeSink();
        TFileBytes bytes(dataSetName, file);
        TElementHandler handler(*sink, bytes);
        auto rest = makeSink();
        const auto parseRest = [&rest](TFileBytes& restBytes) {
            TElementHandler restHandler(*rest, restBytes);
            ParseBytes(restBytes, restHandler);
        };
        // The file begins with "[": it is an array.
        if (ParseInParts(bytes, handler, dataSetName, file, split, parseRest,
                         [&] { sink->Append(*rest); }))
            return sink;
    }
    auto sink = makeSink();
    TFileBytes bytes(dataSetName, file);
    TElementHandler handler(*sink, bytes);
    try {
        ParseBytes(bytes, handler);
    } catch (const TNotAnArray&) {
        return nullptr;
    }
    return sink;
}

// Rethrows the parser's fault being handled as the loaders' error.
[[noreturn]] void FailParse(const std::string& dataSetName, const std::string& file) {
    try {
        throw;
    } catch (const Json::parse_error& e) {
        FailDataSet(dataSetName, file + ":" + LineAndColumn(file, e.byte) +
                                     ": invalid JSON: " + ParseReason(e.what()));
    } catch (const Json::out_of_range& e) {
        // A number beyond double's range; the parser gives no position.
        FailDataSet(dataSetName, file + ": invalid JSON: " + ExceptionReason(e.what()));
    }
}

}  // namespace

TJsonStore::TJsonStore() = default;
TJsonStore::~TJsonStore() = default;

std::shared_ptr<const TJsonStore> TJsonStore::FromFile(const std::string& dataSetName,
                                                       const std::string& file) {
    try {
        return ParseStore(dataSetName, file);
    } catch (const Json::exception&) {
        FailParse(dataSetName, file);
    }
}

std::unique_ptr<TJsonElementSink> TJsonStore::ReadElements(const std::string& dataSetName,
                                                           const std::string& file,
                                                           const TJsonSinkMaker& makeSink) {
    try {
        return ParseElements(dataSetName, file, makeSink);
    } catch (const Json::exception&) {
        FailParse(dataSetName, file);
    }
}

std::shared_ptr<const TJsonStore> TJsonStore::FromJson(const nlohmann::json& doc) {
    auto store = std::make_shared<TJsonStore>();
    const std::string text = doc.dump();
    TJsonStoreBuilder builder(*store);
    Json::sax_parse(text.begin(), text.end(), &builder);
    return store;
}

void TJsonStore::Clear() {
    // The first chunk and text block stay for the next value; a long
    // string's block of its own goes.
    FChunks.resize(std::min<std::size_t>(FChunks.size(), 1));
    FCount = 0;
    if (FTextSize == kTextBlockBytes && !FTextBlocks.empty()) {
        auto block = std::move(FTextBlocks.back());
        FTextBlocks.clear();
        FTextBlocks.push_back(std::move(block));
    } else {
        FTextBlocks.clear();
        FTextSize = 0;
    }
    FTextUsed = 0;
    FReplaced.clear();
}

TJsonStore::TRef TJsonStore::Append(std::uint32_t key, TKind kind) {
    // A store emptied by Clear has its first chunk still.
    if ((FCount >> kChunkBits) == FChunks.size())
        FChunks.push_back(std::make_unique_for_overwrite<TNode[]>(kChunkNodes));
    TNode& n = Node(FCount);
    n.key = key;
    n.kind = kind;
    n.hidden = n.replaced = false;
    n.end = 0;
    return FCount++;
}

void TJsonStore::AppendElementsOf(TJsonStore& other) {
    // Node i of `other` becomes node start + i here, `start` the first of
    // a chunk, so that its chunks move over as they are. Its root (node 0)
    // and the rest of this store's last chunk become gaps.
    const TRef start = (FCount + kChunkNodes - 1) & ~(kChunkNodes - 1);
    if (FCount < start) MakeGap(FCount, start);
    FChunks.insert(FChunks.end(), std::make_move_iterator(other.FChunks.begin()),
                   std::make_move_iterator(other.FChunks.end()));
    FCount = start + other.FCount;
    MakeGap(start, start + 1);
    std::vector<std::uint32_t> keyOf(other.FKeys.size());
    for (std::size_t k = 0; k < keyOf.size(); ++k) keyOf[k] = KeyId(other.FKeys[k]);
    for (TRef i = start + 1; i < FCount; ++i) {
        TNode& node = Node(i);
        if (node.key != kNoKey) node.key = keyOf[node.key];
        if (node.kind == TKind::Array || node.kind == TKind::Object) node.end += start;
    }
    for (const auto& [from, to] : other.FReplaced) FReplaced.emplace(from + start, to + start);
    // Text is named by address: its blocks move as they are, ahead of this
    // store's own, whose last one is the one with room left.
    FTextBlocks.insert(FTextBlocks.begin(), std::make_move_iterator(other.FTextBlocks.begin()),
                       std::make_move_iterator(other.FTextBlocks.end()));
    other.FTextBlocks.clear();
    other.FChunks.clear();
    other.FReplaced.clear();
    other.FCount = 0;
}

void TJsonStore::MakeGap(TRef at, TRef end) {
    TNode& gap = Node(at);
    gap.key = kNoKey;
    gap.kind = TKind::Array;
    gap.hidden = true;
    gap.replaced = false;
    gap.end = end;
}

const char* TJsonStore::StoreText(std::string_view text) {
    if (text.size() > UINT32_MAX) throw std::length_error("JSON string too long");
    const std::uint32_t length = static_cast<std::uint32_t>(text.size());
    const std::size_t need = sizeof length + text.size();
    char* at = nullptr;
    if (need > kTextBlockBytes / 4) {
        // A long string has a block of its own, put before the current one.
        FTextBlocks.push_back(std::make_unique_for_overwrite<char[]>(need));
        at = FTextBlocks.back().get();
        if (FTextBlocks.size() > 1)
            std::swap(FTextBlocks.back(), FTextBlocks[FTextBlocks.size() - 2]);
    } else {
        if (FTextUsed + need > FTextSize || FTextBlocks.empty()) {
            FTextBlocks.push_back(std::make_unique_for_overwrite<char[]>(kTextBlockBytes));
            FTextUsed = 0;
            FTextSize = kTextBlockBytes;
        }
        at = FTextBlocks.back().get() + FTextUsed;
        FTextUsed += need;
    }
    std::memcpy(at, &length, sizeof length);
    std::memcpy(at + sizeof length, text.data(), text.size());
    return at;
}

std::string_view TJsonStore::Text(TRef node) const {
    const char* at = Node(node).text;
    std::uint32_t length = 0;
    std::memcpy(&length, at, sizeof length);
    return {at + sizeof length, length};
}

std::uint32_t TJsonStore::KeyId(const std::string& key) {
    const auto [it, added] = FKeyIds.emplace(key, static_cast<std::uint32_t>(FKeys.size()));
    if (added) FKeys.push_back(key);
    return it->second;
}

TJsonStore::TRef TJsonStore::FindKey(TRef object, std::string_view key) const {
    if (!IsObject(object)) return kNone;
    TRef exact = kNone, folded = kNone;
    ForEachMember(object, [&](std::uint32_t k, TRef value) {
        if (exact != kNone) return;
        if (FKeys[k] == key)
            exact = value;
        else if (folded == kNone && SameText(FKeys[k], key))
            folded = value;
    });
    return exact != kNone ? exact : folded;
}

TJsonStore::TRef TJsonStore::AtPointer(std::string_view pointer) const {
    // The rules of JSON pointers: "/" before each reference token, "~1"
    // for "/" and "~0" for "~" in it; array indexes in decimal without
    // leading zeros.
    if (!pointer.empty() && pointer[0] != '/') return kNone;
    TRef at = kRoot;
    while (!pointer.empty()) {
        pointer.remove_prefix(1);
        const std::size_t slash = pointer.find('/');
        const std::string_view raw = pointer.substr(0, slash);
        pointer = slash == std::string_view::npos ? std::string_view() : pointer.substr(slash);
        std::string token;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '~') {
                token += raw[i];
                continue;
            }
            if (i + 1 == raw.size() || (raw[i + 1] != '0' && raw[i + 1] != '1')) return kNone;
            token += raw[++i] == '0' ? '~' : '/';
        }
        TRef next = kNone;
        if (IsObject(at)) {
            ForEachMember(at, [&](std::uint32_t k, TRef value) {
                if (next == kNone && FKeys[k] == token) next = value;
            });
        } else if (IsArray(at)) {
            if (token.empty() || token.size() > 18 || (token.size() > 1 && token[0] == '0') ||
                token.find_first_not_of("0123456789") != std::string::npos)
                return kNone;
            std::uint64_t index = std::stoull(token);
            ForEachElement(at, [&](TRef element) {
                if (index-- == 0) next = element;
            });
        }
        if (next == kNone) return kNone;
        at = next;
    }
    return at;
}

nlohmann::ordered_json TJsonStore::ToJson(TRef node) const {
    using Ordered = nlohmann::ordered_json;
    switch (Kind(node)) {
        case TKind::Null:
            return nullptr;
        case TKind::False:
            return false;
        case TKind::True:
            return true;
        case TKind::Integer:
            return Integer(node);
        case TKind::BigInteger: {
            // Exact where the library holds it (up to 2^64 - 1); inside a
            // nested value written as text, a larger one becomes a float.
            const std::string_view digits = Text(node);
            std::uint64_t n = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), n);
            if (error == std::errc() && end == digits.data() + digits.size()) return n;
            return std::strtod(std::string(digits).c_str(), nullptr);
        }
        case TKind::Float:
            return Float(node);
        case TKind::String:
            return std::string(Text(node));
        case TKind::Array: {
            Ordered array = Ordered::array();
            ForEachElement(node, [&](TRef element) { array.push_back(ToJson(element)); });
            return array;
        }
        case TKind::Object:
            break;
    }
    Ordered object = Ordered::object();
    ForEachMember(node, [&](std::uint32_t k, TRef value) { object[FKeys[k]] = ToJson(value); });
    return object;
}

std::string TJsonStore::Dump(TRef node) const {
    if (Kind(node) == TKind::BigInteger) return std::string(Text(node));
    return ToJson(node).dump();
}

}  // namespace qx
