// Which bytes of a caller's buffers came back as zeros because the disk could not read
// them. A reader opens a watch on its thread around the reads it wants to account for;
// the device records every zero-filled piece (its address in the buffer it filled) into
// each watch open on the thread. A piece outside the caller's own buffer (a decoding
// buffer of the engine) tells the caller only that its read was damaged somewhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct DamagedPiece {
    const uint8_t* at = nullptr;
    size_t length = 0;
};

class ReadDamageWatch {
public:
    ReadDamageWatch();
    ~ReadDamageWatch();
    ReadDamageWatch(const ReadDamageWatch&) = delete;
    ReadDamageWatch& operator=(const ReadDamageWatch&) = delete;

    const std::vector<DamagedPiece>& Pieces() const { return pieces_; }
    bool Damaged() const { return !pieces_.empty(); }
    void Clear() { pieces_.clear(); }

    // Called by the device for the zero-filled bytes of a read on this thread.
    static void Record(const void* at, size_t length);

private:
    std::vector<DamagedPiece> pieces_;
    ReadDamageWatch* outer_;
};

}  // namespace platform
