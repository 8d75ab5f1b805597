#pragma once
// Swaps calls in one of the platform's tables of system calls for the length
// of a scope, and puts the system's own back however the scope ends.

namespace test_support {

template <class Calls>
class InjectedCalls {
public:
    // `change` edits a copy of the table as it is, which is then put in use.
    template <class Change>
    InjectedCalls(Calls& table, Change change) : table_(table), saved_(table) {
        Calls injected = table;
        change(injected);
        table_ = injected;
    }
    InjectedCalls(const InjectedCalls&) = delete;
    InjectedCalls& operator=(const InjectedCalls&) = delete;
    ~InjectedCalls() { table_ = saved_; }

private:
    Calls& table_;
    Calls saved_;
};

}  // namespace test_support
