// Runs work on a thread with a small stack, by default 1 MiB, the default of a Windows host
// thread, so that a test shows a recursion bound holding where a host program would run the
// library.
#ifndef LUMOX_TESTS_SMALL_STACK_H
#define LUMOX_TESTS_SMALL_STACK_H

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>

#include <pthread.h>

namespace lumox_test {

std::size_t const OneMebibyte = 1024 * 1024;

// ThreadSanitizer's instrumentation makes every frame several times larger: its build checks the
// bounds with that much more room, the other builds on the stack a host thread has.
#if defined(__SANITIZE_THREAD__)
std::size_t const StackScale = 4;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
std::size_t const StackScale = 4;
#else
std::size_t const StackScale = 1;
#endif
#else
std::size_t const StackScale = 1;
#endif

// Returns when the work has ended; what it throws is thrown again here.
inline void onsmallstack(std::function<void()> const& work, std::size_t stack = OneMebibyte) {
    struct Job {
        std::function<void()> const& work;
        std::exception_ptr failure;
    } job{work, nullptr};
    auto body = [](void* arg) -> void* {
        Job* j = static_cast<Job*>(arg);
        try {
            j->work();
        } catch (...) {
            j->failure = std::current_exception();
        }
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack * StackScale);
    pthread_t th;
    int const rc = pthread_create(&th, &attr, body, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("pthread_create failed");
    pthread_join(th, nullptr);
    if (job.failure) std::rethrow_exception(job.failure);
}

} // namespace lumox_test

#endif
