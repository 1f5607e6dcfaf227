// Stopping a transform before it ends.  A caller that may have to stop a
// long transform (the Python package, on Ctrl-C) holds an InterruptionScope
// on its thread around the call; the engine then asks the scope's
// Interruption, at every row block and every order of the call's jobs,
// whether to stop, and once it is told to, skips the items that remain and
// throws Interrupted.  The outputs are then partly written; the object
// itself is as it was and serves the next call.  Without a scope a
// transform asks nothing: one thread-local read per group of fields and a
// null test per item.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_SUPPORT_INTERRUPTION_HPP
#define SPHERCOEF_CPP_SUPPORT_INTERRUPTION_HPP

#include <exception>

namespace sphercoef::detail {

// Whether to stop the transform in progress.  requested() is called from
// every thread of the transform at once; once it has answered true it keeps
// answering true until the call ends.
class Interruption {
public:
    virtual bool requested() noexcept = 0;

protected:
    ~Interruption() = default;
};

// What a transform that was told to stop throws.
struct Interrupted : std::exception {
    const char *what() const noexcept override { return "the transform was interrupted"; }
};

// Makes `interruption` the one that the transforms called on this thread
// ask, for the life of the scope.
class InterruptionScope {
public:
    explicit InterruptionScope(Interruption &interruption) noexcept : outer_(current())
    {
        current() = &interruption;
    }
    ~InterruptionScope() { current() = outer_; }
    InterruptionScope(const InterruptionScope &) = delete;
    InterruptionScope &operator=(const InterruptionScope &) = delete;

    // The interruption of the calling thread's innermost scope, or null.
    static Interruption *active() noexcept { return current(); }

private:
    static Interruption *&current() noexcept
    {
        static thread_local Interruption *innermost = nullptr;
        return innermost;
    }

    Interruption *outer_;
};

// Whether `interruption` (null: none) tells the transform to stop.
inline bool interrupted(Interruption *interruption) noexcept
{
    return interruption != nullptr && interruption->requested();
}

// Throws Interrupted when `interruption` (null: none) tells the transform
// to stop.
inline void stop_if_interrupted(Interruption *interruption)
{
    if (interrupted(interruption)) throw Interrupted();
}

}  // namespace sphercoef::detail

#endif
