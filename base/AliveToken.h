#pragma once

#include <functional>
#include <memory>
#include <utility>

// Callbacks that do nothing once their owner is gone, for work that comes back later (a unit's
// answer, a server's event, a timer) and runs on the owner's thread: the owner holds the token,
// each callback holds it weakly. The token ends with the owner, or earlier with end(); both on
// the owner's thread, so a callback runs either whole or not at all.
template <typename Owner>
class AliveToken
{
public:
    // A copyable handle on the token, to make callbacks from any thread; they still run on the
    // owner's thread.
    class Weak
    {
    public:
        // Calls `work(owner, args...)` unless the owner is gone by the time it is called.
        template <typename... Args, typename Work>
        std::function<void(Args...)> guard(Work work) const
        {
            return [weak = token, work = std::move(work)](Args... args) {
                if (const auto self = weak.lock())
                    work(**self, std::forward<Args>(args)...);
            };
        }

    private:
        friend class AliveToken;
        explicit Weak(std::weak_ptr<Owner*> held) : token(std::move(held)) {}
        std::weak_ptr<Owner*> token;
    };

    explicit AliveToken(Owner& owner) : token(std::make_shared<Owner*>(&owner)) {}

    AliveToken(const AliveToken&) = delete;
    AliveToken& operator=(const AliveToken&) = delete;

    Weak weak() const { return Weak(token); }
    template <typename... Args, typename Work>
    std::function<void(Args...)> guard(Work work) const
    {
        return weak().template guard<Args...>(std::move(work));
    }
    // From now on no callback made from this token calls anything.
    void end() { token.reset(); }

private:
    std::shared_ptr<Owner*> token;
};
