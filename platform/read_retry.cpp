#include "platform/read_retry.h"

#include <mutex>

namespace platform {
namespace {
std::mutex gPolicyMutex;
ReadRetryPolicy gPolicy;
std::atomic<const std::atomic<bool>*> gCancel{nullptr};
}  // namespace

ReadRetryPolicy CurrentReadRetryPolicy() {
    std::lock_guard<std::mutex> lock(gPolicyMutex);
    return gPolicy;
}

void SetReadRetryPolicy(const ReadRetryPolicy& policy) {
    std::lock_guard<std::mutex> lock(gPolicyMutex);
    gPolicy = policy;
}

void SetReadCancelFlag(const std::atomic<bool>* flag) { gCancel.store(flag); }

bool ReadCancelled() {
    const std::atomic<bool>* flag = gCancel.load();
    return flag && flag->load(std::memory_order_relaxed);
}

}  // namespace platform
