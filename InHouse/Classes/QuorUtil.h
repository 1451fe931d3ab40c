#pragma once
// The callable types shared by the generic library: predicates over one item
// and an action on one item. Items are passed by reference, read-only.
#include <functional>

template <class T>
using TIsMatch = std::function<bool(const T&)>;

template <class T>
using TFilterFunc = std::function<bool(const T&)>;

template <class T>
using TForEachProc = std::function<void(const T&)>;
