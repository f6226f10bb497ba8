#pragma once

#include <functional>
#include <type_traits>
#include <utility>

// Where a user action enters the program (an event handler of a control or
// a window, a slot the event loop calls): an error it raises is shown by the
// error report and goes no further, because Qt's own frames below the
// handler must never be unwound by an exception.

// Runs the action; an error it throws is reported and false returned, so the
// caller can keep its state.
bool runReporting(const std::function<void()> &action);

// The same for a handler that answers (an event filter, say): its answer,
// or fallback after a reported error.
template <typename Result, typename Action>
Result runReporting(Result fallback, Action action)
{
    Result result = fallback;
    runReporting([&] { result = action(); });
    return result;
}

// The action as a slot for connect(): its errors are reported there.
template <typename Action>
auto reporting(Action action)
{
    return [action = std::move(action)](auto &&...args) {
        runReporting([&] {
            if constexpr (std::is_invocable_v<const Action &, decltype(args)...>)
                action(std::forward<decltype(args)>(args)...);
            else
                action(); // a slot that does not need the signal's values
        });
    };
}
