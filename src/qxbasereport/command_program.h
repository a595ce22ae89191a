// The command program a compile makes of a template, and the cursor the
// passes read it with. The record format itself is described beside its
// writer and reader (command_stream.cpp).
//
// A compile appends to a program of its own. Once compiled, the program
// is shared by every run of the template, by any number of reports and
// threads at once, and never changes again: each run reads it in place
// through a cursor of its own, so a run costs no copy of the commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/streams.h"
#include "qxbasereport/field_format.h"

namespace qx {

struct TQxCommandProgram {
    std::vector<std::uint8_t> bytes;       // the records
    std::vector<std::string> strings;      // the texts the records name by number
    std::vector<TQxFieldSpan> fieldSpans;  // where each field went, in stream order
};

class TQxCommandStream {
  public:
    // An empty program of its own, for a compile to write.
    TQxCommandStream();
    // Reads `shared` in place; it must not be written (Edit copies it first).
    explicit TQxCommandStream(std::shared_ptr<const TQxCommandProgram> shared);

    const TQxCommandProgram& Program() const { return *FProgram; }
    const std::vector<std::string>& Strings() const { return FProgram->strings; }
    const std::vector<TQxFieldSpan>& FieldSpans() const { return FProgram->fieldSpans; }
    // The program to write into: the stream's own (a shared one is copied
    // first, so no run of it sees a change).
    TQxCommandProgram& Edit();
    // The program as it stands, from now on shared and never written again
    // through this stream.
    std::shared_ptr<const TQxCommandProgram> Share();

    // ---- reading ---------------------------------------------------------
    std::int64_t Size() const { return FSize; }
    const std::uint8_t* Memory() const { return FBytes; }
    std::int64_t Position() const { return FPosition; }
    void SetPosition(std::int64_t pos) { FPosition = pos < 0 ? 0 : pos; }
    std::int64_t MemoryPosition() const { return FPosition; }
    void SetMemoryPosition(std::int64_t pos) { SetPosition(pos); }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin);
    // The next `count` bytes, moving past them; nullptr (and no move) when
    // fewer remain. Replaying a scanned block reads millions of small
    // fields: no call per field.
    const std::uint8_t* Take(std::int64_t count) {
        if (count < 0 || FPosition + count > FSize) return nullptr;
        const std::uint8_t* at = FBytes + FPosition;
        FPosition += count;
        return at;
    }

    // ---- writing (the compile) -----------------------------------------
    // Writes at the position, growing the program as needed.
    void WriteBuffer(const void* buffer, std::int64_t count);
    void SetSize(std::int64_t size);

  private:
    void Attach();  // FBytes and FSize from the program's bytes

    std::shared_ptr<TQxCommandProgram> FOwned;  // the program being written, if any
    std::shared_ptr<const TQxCommandProgram> FProgram;
    const std::uint8_t* FBytes = nullptr;
    std::int64_t FSize = 0;
    std::int64_t FPosition = 0;
};

}  // namespace qx
