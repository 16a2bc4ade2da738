/*
 * Bounds one blocking libsecret call. The constructor starts a thread that cancels the
 * GCancellable once the limit passes. The destructor stops that thread early, joins it and
 * releases the cancellable.
 */
#include "CorvanelleHelperKit/linux/SecretCallLimit.h"

namespace corvanelle {

SecretCallLimit::SecretCallLimit(std::chrono::milliseconds limit)
    : limit_(limit), cancellable_(g_cancellable_new()) {
    watch_ = std::thread([this, limit] {
        std::unique_lock guard(lock_);
        if (!finished_.wait_for(guard, limit, [this] { return done_; }))
            g_cancellable_cancel(cancellable_); // thread-safe: the call's own loop sees it
    });
}

SecretCallLimit::~SecretCallLimit() {
    {
        std::lock_guard guard(lock_);
        done_ = true;
    }
    finished_.notify_one();
    watch_.join();
    g_object_unref(cancellable_);
}

} // namespace corvanelle
