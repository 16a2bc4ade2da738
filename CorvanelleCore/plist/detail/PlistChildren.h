#pragma once

#include <cstdlib>
#include <memory>
#include <plist/plist.h>
#include <string>

namespace corvanelle::plistchildren {

// libplist's iterators: walking an array by index restarts from its first element on every
// call for a tree read from a binary list, which makes a loop over it quadratic.

struct FreeDeleter {
    void operator()(void* memory) const noexcept { std::free(memory); }
};

// Calls visit(element) for each element of an array node, in order.
template <class Visit> void forEachElement(plist_t array, Visit visit) {
    plist_array_iter iterator = nullptr;
    plist_array_new_iter(array, &iterator);
    const std::unique_ptr<void, FreeDeleter> ownedIterator(iterator);
    for (;;) {
        plist_t element = nullptr;
        plist_array_next_item(array, iterator, &element);
        if (element == nullptr)
            return;
        visit(element);
    }
}

// Calls visit(key, value) for each entry of a dictionary node, in stored order.
template <class Visit> void forEachEntry(plist_t dict, Visit visit) {
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(dict, &iterator);
    const std::unique_ptr<void, FreeDeleter> ownedIterator(iterator);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, iterator, &key, &value);
        const std::unique_ptr<char, FreeDeleter> ownedKey(key);
        if (value == nullptr)
            return;
        visit(key != nullptr ? std::string(key) : std::string(), value);
    }
}

} // namespace corvanelle::plistchildren
