#pragma once
// Counts the heap allocations the current thread makes while a counter
// lives (the test binary replaces the global operator new).
#include <cstddef>

namespace sormavine::test {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    std::size_t count() const;
};

}  // namespace sormavine::test
