/*
 * Names std::function shapes for callbacks; calling an empty one throws std::bad_function_call.
 */
#pragma once
// Reference-counted callables that may capture state.
#include <cstdint>
#include <functional>

template <class... Args>
using TProc = std::function<void(Args...)>;

template <class Arg, class Result>
using TFunc = std::function<Result(const Arg&)>;

// A negative result puts the first argument before the second.
template <class T>
using TComparison = std::function<int32_t(const T&, const T&)>;

template <class T>
using TEqualityComparison = std::function<bool(const T&, const T&)>;
