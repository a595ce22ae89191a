#include "platform/loaders/json_pull.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/loaders/column_types.h"
#include "platform/loaders/json_store_builder.h"

namespace qx {

namespace {

constexpr std::size_t kBlockBytes = 256 * 1024;

// Takes the events of a value read past.
struct TSkipSink {
    static constexpr bool kSkips = true;
    void null() {}
    void boolean(bool) {}
    void number_integer(std::int64_t) {}
    void number_unsigned(std::uint64_t) {}
    void number_float(double, const std::string&) {}
    void string(std::string&) {}
    void start_object(std::size_t) {}
    void start_array(std::size_t) {}
    void end_object() {}
    void end_array() {}
    void key(std::string&) {}
};

// The builder, as a sink that keeps what it is given.
struct TBuildSink {
    static constexpr bool kSkips = false;
    TJsonStoreBuilder& builder;
    void null() { builder.null(); }
    void boolean(bool v) { builder.boolean(v); }
    void number_integer(std::int64_t v) { builder.number_integer(v); }
    void number_unsigned(std::uint64_t v) { builder.number_unsigned(v); }
    void number_float(double v, const std::string& written) { builder.number_float(v, written); }
    void string(std::string& v) { builder.string(v); }
    void start_object(std::size_t n) { builder.start_object(n); }
    void start_array(std::size_t n) { builder.start_array(n); }
    void end_object() { builder.end_object(); }
    void end_array() { builder.end_array(); }
    void key(std::string& k) { builder.key(k); }
};

template <typename Sink>
void Open(Sink& sink, bool object) {
    if (object)
        sink.start_object(static_cast<std::size_t>(-1));
    else
        sink.start_array(static_cast<std::size_t>(-1));
}

template <typename Sink>
void Close(Sink& sink, bool object) {
    if (object)
        sink.end_object();
    else
        sink.end_array();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

TJsonPull::TJsonPull(std::string dataSetName, std::string file)
    : FName(std::move(dataSetName)),
      FFile(std::move(file)),
      FStream(std::fopen(FFile.c_str(), "rb")),
      FDecimalPoint(
          std::localeconv()->decimal_point == nullptr ? '.' : *std::localeconv()->decimal_point) {
    if (FStream == nullptr) FailDataSet(FName, "cannot read " + FFile);
    // The blocks are the buffer: stdio's own would only be copied from.
    std::setvbuf(FStream, nullptr, _IONBF, 0);
    FBlock.resize(kBlockBytes);
    FAt = FEnd = FBlock.data();
}

TJsonPull::~TJsonPull() {
    std::fclose(FStream);
}

void TJsonPull::Changed() const {
    FailDataSet(FName, FFile + " changed after it was opened");
}

void TJsonPull::Seek(std::int64_t offset) {
    const std::int64_t inBlock = offset - FBlockOffset;
    if (inBlock >= 0 && inBlock <= FEnd - FBlock.data()) {
        FAt = FBlock.data() + inBlock;
        return;
    }
    if (std::fseek(FStream, static_cast<long>(offset), SEEK_SET) != 0)
        FailDataSet(FName, "cannot read " + FFile);
    FBlockOffset = offset;
    FAt = FEnd = FBlock.data();
}

bool TJsonPull::Refill() {
    FBlockOffset += FEnd - FBlock.data();
    const std::size_t n = std::fread(FBlock.data(), 1, FBlock.size(), FStream);
    if (n == 0 && std::ferror(FStream)) FailDataSet(FName, "cannot read " + FFile);
    FAt = FBlock.data();
    FEnd = FAt + n;
    return n != 0;
}

char TJsonPull::PeekPastBlanks() {
    for (;;) {
        while (FAt != FEnd && IsBlank(*FAt)) ++FAt;
        if (FAt != FEnd) return *FAt;
        if (!Refill()) Changed();
    }
}

void TJsonPull::ReadValue(TJsonStoreBuilder& builder) {
    TBuildSink sink{builder};
    Walk(sink);
}

void TJsonPull::SkipValue() {
    TSkipSink sink;
    Walk(sink);
}

bool TJsonPull::AnotherElement() {
    const char c = PeekPastBlanks();
    ++FAt;
    if (c == ',') return true;
    if (c != ']') Changed();
    return false;
}

// A value, without recursion however deep its containers nest: after each
// whole value, the containers it ends are closed and the next member or
// element is begun.
template <typename Sink>
void TJsonPull::Walk(Sink& sink) {
    FOpen.clear();
    for (;;) {
        PeekPastBlanks();
        const char c = *FAt++;
        switch (c) {
            case '{':
            case '[': {
                const bool object = c == '{';
                Open(sink, object);
                if (PeekPastBlanks() == (object ? '}' : ']')) {
                    ++FAt;
                    Close(sink, object);
                    break;
                }
                FOpen.push_back(object);
                if (object) ReadKey(sink);
                continue;
            }
            case '"':
                ReadString(FText);
                sink.string(FText);
                break;
            case 't':
                Expect("rue");
                sink.boolean(true);
                break;
            case 'f':
                Expect("alse");
                sink.boolean(false);
                break;
            case 'n':
                Expect("ull");
                sink.null();
                break;
            default:
                ReadNumber(c, sink);
                break;
        }
        for (;;) {
            if (FOpen.empty()) return;
            const bool object = FOpen.back();
            const char next = PeekPastBlanks();
            ++FAt;
            if (next == ',') {
                if (object) ReadKey(sink);
                break;
            }
            if (next != (object ? '}' : ']')) Changed();
            FOpen.pop_back();
            Close(sink, object);
        }
    }
}

template <typename Sink>
void TJsonPull::ReadKey(Sink& sink) {
    if (PeekPastBlanks() != '"') Changed();
    ++FAt;
    ReadString(FText);
    sink.key(FText);
    if (PeekPastBlanks() != ':') Changed();
    ++FAt;
}

template <typename Sink>
void TJsonPull::ReadNumber(char first, Sink& sink) {
    if (first != '-' && (first < '0' || first > '9')) Changed();
    FNumber.assign(1, first);
    for (;;) {
        const char* stop = FAt;
        while (stop != FEnd && IsNumberByte(*stop)) ++stop;
        FNumber.append(FAt, stop);
        FAt = stop;
        if (FAt != FEnd || !Refill()) break;
    }
    if constexpr (Sink::kSkips) return;
    // As the document parser reads a number: an integer that fits 64 bits
    // as one, any other as a double (whose digits the builder may keep).
    const char* begin = FNumber.data();
    const char* end = begin + FNumber.size();
    if (std::none_of(begin, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
        if (first == '-') {
            std::int64_t v = 0;
            const auto [at, error] = std::from_chars(begin, end, v);
            if (error == std::errc() && at == end) return sink.number_integer(v);
        } else {
            std::uint64_t v = 0;
            const auto [at, error] = std::from_chars(begin, end, v);
            if (error == std::errc() && at == end) return sink.number_unsigned(v);
        }
    }
    // Rounded correctly, as strtod rounds; strtod itself (slower) where the
    // number is beyond a double's range, which it reads as the document
    // parser reads it.
    double v = 0;
    const auto [at, error] = std::from_chars(begin, end, v);
    if (error == std::errc() && at == end) return sink.number_float(v, FNumber);
    // strtod reads the C library's decimal point, as the document parser
    // gives it.
    for (char& c : FNumber)
        if (c == '.') c = FDecimalPoint;
    char* stop = nullptr;
    v = std::strtod(FNumber.c_str(), &stop);
    if (stop != FNumber.c_str() + FNumber.size()) Changed();
    sink.number_float(v, FNumber);
}

void TJsonPull::ReadString(std::string& out) {
    out.clear();
    for (;;) {
        const char* stop = FAt;
        while (stop != FEnd && *stop != '"' && *stop != '\\') ++stop;
        out.append(FAt, stop);
        FAt = stop;
        if (FAt == FEnd) {
            if (!Refill()) Changed();
            continue;
        }
        if (*FAt++ == '"') return;
        ReadEscape(out);
    }
}

void TJsonPull::ReadEscape(std::string& out) {
    const char c = Get();
    switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return;
        case 'b':
            out += '\b';
            return;
        case 'f':
            out += '\f';
            return;
        case 'n':
            out += '\n';
            return;
        case 'r':
            out += '\r';
            return;
        case 't':
            out += '\t';
            return;
        case 'u':
            break;
        default:
            Changed();
    }
    unsigned code = ReadHex4();
    if (code >= 0xDC00 && code <= 0xDFFF) Changed();
    if (code >= 0xD800 && code <= 0xDBFF) {
        // A high surrogate: its low one follows as an escape of its own.
        if (Get() != '\\' || Get() != 'u') Changed();
        const unsigned low = ReadHex4();
        if (low < 0xDC00 || low > 0xDFFF) Changed();
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, code);
}

unsigned TJsonPull::ReadHex4() {
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = Get();
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            Changed();
        code = code * 16 + digit;
    }
    return code;
}

void TJsonPull::Expect(const char* rest) {
    for (; *rest != '\0'; ++rest)
        if (Get() != *rest) Changed();
}

}  // namespace qx
