#include "qxbasereport/command_program.h"

#include <algorithm>
#include <cstring>

namespace qx {

TQxCommandStream::TQxCommandStream()
    : FOwned(std::make_shared<TQxCommandProgram>()), FProgram(FOwned) {
    Attach();
}

TQxCommandStream::TQxCommandStream(std::shared_ptr<const TQxCommandProgram> shared)
    : FProgram(shared ? std::move(shared) : std::make_shared<const TQxCommandProgram>()) {
    Attach();
}

TQxCommandProgram& TQxCommandStream::Edit() {
    if (!FOwned) {
        FOwned = std::make_shared<TQxCommandProgram>(*FProgram);
        FProgram = FOwned;
        Attach();
    }
    return *FOwned;
}

std::shared_ptr<const TQxCommandProgram> TQxCommandStream::Share() {
    FOwned.reset();
    return FProgram;
}

std::int64_t TQxCommandStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent) base = FPosition;
    if (origin == TSeekOrigin::soEnd) base = FSize;
    SetPosition(base + offset);
    return FPosition;
}

void TQxCommandStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count <= 0) return;
    std::vector<std::uint8_t>& bytes = Edit().bytes;
    const auto end = static_cast<std::size_t>(FPosition + count);
    if (end > bytes.size()) bytes.resize(end);  // the vector grows geometrically
    std::memcpy(bytes.data() + FPosition, buffer, static_cast<std::size_t>(count));
    FPosition = static_cast<std::int64_t>(end);
    Attach();
}

void TQxCommandStream::SetSize(std::int64_t size) {
    std::vector<std::uint8_t>& bytes = Edit().bytes;
    bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
    Attach();
    FPosition = std::min(FPosition, FSize);
}

void TQxCommandStream::Attach() {
    FBytes = FProgram->bytes.data();
    FSize = static_cast<std::int64_t>(FProgram->bytes.size());
}

}  // namespace qx
