// TJsonStoreBuilder: takes a JSON parser's events (nlohmann's SAX form)
// into a TJsonStore. The store's own reading of a file and the reading of a
// large file one record at a time (json_pull.h) both build with it, so a
// value reads the same whichever way it was read.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/loaders/json_store.h"
#include "platform/sysutils.h"

namespace qx {

// Takes the parser's events into a store.
class TJsonStoreBuilder {
    using Json = nlohmann::json;

  public:
    explicit TJsonStoreBuilder(TJsonStore& store) : FStore(store) {}
    // Forgets a value left unfinished: the next event begins a new one.
    void Reset() { FDepth = 0; }

    bool null() { return Scalar(TJsonStore::TKind::Null); }
    bool boolean(bool v) { return Scalar(v ? TJsonStore::TKind::True : TJsonStore::TKind::False); }
    bool number_integer(Json::number_integer_t v) {
        FStore.Node(Put(TJsonStore::TKind::Integer)).integer = v;
        return true;
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        if (v <= static_cast<std::uint64_t>(INT64_MAX))
            return number_integer(static_cast<std::int64_t>(v));
        return BigInteger(std::to_string(v));
    }
    bool number_float(Json::number_float_t v, const Json::string_t& written) {
        // The parser reads an integer beyond 64 bits as a float: its digits
        // as written are kept instead, so that no digit is lost.
        if (IsIntegerText(written)) return BigInteger(written);
        FStore.Node(Put(TJsonStore::TKind::Float)).number = v;
        return true;
    }
    bool string(Json::string_t& v) {
        const char* text = FStore.StoreText(v);
        FStore.Node(Put(TJsonStore::TKind::String)).text = text;
        return true;
    }
    bool binary(Json::binary_t&) { return Scalar(TJsonStore::TKind::Null); }
    bool start_object(std::size_t) { return Open(TJsonStore::TKind::Object); }
    bool start_array(std::size_t) { return Open(TJsonStore::TKind::Array); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(Json::string_t& k) {
        TLevel& level = FLevels[FDepth - 1];
        const std::size_t position = level.members.size();
        // Records mostly give their keys in the order of the one before.
        const auto& before = level.membersBefore;
        FKey = position < before.size() && FStore.FKeys[before[position].key] == k
                   ? before[position].key
                   : FStore.KeyId(k);
        FKeyCameBefore = FindMember(level, FKey);
        return true;
    }
    // Whether the document is an array and the parse is between two of its
    // elements (or before the first).
    bool BetweenRootElements() const { return FDepth == 1 && !FLevels[0].object; }
    // The elements of the array `rest`'s root hold (their nodes moved out of
    // it) end the array open now, the document's root.
    void EndWith(TJsonStore& rest) {
        FStore.AppendElementsOf(rest);
        Close();
    }

    // The parser's own exception, of its own type, as its DOM parser raises.
    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        throw e;
    }

  private:
    // Members of one object looked through one by one for a key that comes
    // again; past this many, a map of them is kept.
    static constexpr std::size_t kMembersScanned = 16;

    struct TMember {
        std::uint32_t key;
        TJsonStore::TRef node;
    };
    struct TLevel {
        TJsonStore::TRef container = 0;
        bool object = false;
        std::vector<TMember> members;        // of the object open at this level
        std::vector<TMember> membersBefore;  // of the last object closed at it
        std::unordered_map<std::uint32_t, TJsonStore::TRef> memberMap;  // for large objects
    };

    TJsonStore::TRef FindMember(TLevel& level, std::uint32_t key) {
        if (level.members.size() <= kMembersScanned) {
            for (const TMember& m : level.members)
                if (m.key == key) return m.node;
            return TJsonStore::kNone;
        }
        if (level.memberMap.empty())
            for (const TMember& m : level.members) level.memberMap.emplace(m.key, m.node);
        const auto found = level.memberMap.find(key);
        return found == level.memberMap.end() ? TJsonStore::kNone : found->second;
    }

    bool BigInteger(std::string_view digits) {
        const char* text = FStore.StoreText(digits);
        FStore.Node(Put(TJsonStore::TKind::BigInteger)).text = text;
        return true;
    }

    bool Scalar(TJsonStore::TKind kind) {
        Put(kind);
        return true;
    }

    // A new value's node, a member of the open object or an element.
    TJsonStore::TRef Put(TJsonStore::TKind kind) {
        const bool member = FDepth > 0 && FLevels[FDepth - 1].object;
        const TJsonStore::TRef node = FStore.Append(member ? FKey : TJsonStore::kNoKey, kind);
        if (!member) return node;
        TLevel& level = FLevels[FDepth - 1];
        if (FKeyCameBefore == TJsonStore::kNone) {
            level.members.push_back({FKey, node});
            if (!level.memberMap.empty()) level.memberMap.emplace(FKey, node);
        } else {
            // The key keeps its first place and takes the last value.
            FStore.Node(node).hidden = true;
            FStore.Node(FKeyCameBefore).replaced = true;
            FStore.FReplaced[FKeyCameBefore] = node;
        }
        return node;
    }

    bool Open(TJsonStore::TKind kind) {
        const TJsonStore::TRef node = Put(kind);
        if (FDepth == FLevels.size()) FLevels.emplace_back();
        TLevel& level = FLevels[FDepth++];
        level.container = node;
        level.object = kind == TJsonStore::TKind::Object;
        level.members.clear();
        level.memberMap.clear();
        return true;
    }

    bool Close() {
        TLevel& level = FLevels[--FDepth];
        FStore.Node(level.container).end = FStore.FCount;
        if (level.object) std::swap(level.members, level.membersBefore);
        return true;
    }

    TJsonStore& FStore;
    std::vector<TLevel> FLevels;
    std::size_t FDepth = 0;
    std::uint32_t FKey = TJsonStore::kNoKey;
    TJsonStore::TRef FKeyCameBefore = TJsonStore::kNone;
};

}  // namespace qx
