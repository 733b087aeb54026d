#include "platform/read_damage.h"

namespace platform {
namespace {
thread_local ReadDamageWatch* gInnermost = nullptr;
}

ReadDamageWatch::ReadDamageWatch() : outer_(gInnermost) { gInnermost = this; }

ReadDamageWatch::~ReadDamageWatch() { gInnermost = outer_; }

void ReadDamageWatch::Record(const void* at, size_t length) {
    if (length == 0) return;
    for (ReadDamageWatch* w = gInnermost; w; w = w->outer_) {
        auto* p = static_cast<const uint8_t*>(at);
        // Pieces of one read arrive in order; adjoining ones are merged.
        if (!w->pieces_.empty() && w->pieces_.back().at + w->pieces_.back().length == p)
            w->pieces_.back().length += length;
        else
            w->pieces_.push_back({p, length});
    }
}

}  // namespace platform
