// Removes every occurrence of a value from a list, keeping the order of the rest.
#pragma once
#include <algorithm>
#include <vector>

template <typename T, typename U>
void eraseValue(std::vector<T>& list, const U& value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}
