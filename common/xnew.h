// The global operator new and delete of a program, replaced so that a
// standard container that cannot get memory ends the program the way
// xmalloc does, with "Out of memory (need N bytes)", instead of an uncaught
// std::bad_alloc. Included exactly once in a program, by the file that
// holds its main (a second inclusion fails to link). Every form a program
// may call is replaced, so that all memory from new goes back with free
// whatever runtime supplies the forms left out (the sanitizers and
// libFuzzer bring their own): the array forms end the same way, and the
// nothrow forms give null, as they promise.
#pragma once
#include <cstdlib>
#include <new>

#include "common/xalloc.h"

void *operator new(std::size_t n) { return xmalloc(nullptr, n != 0 ? n : 1); }

void *operator new[](std::size_t n) { return xmalloc(nullptr, n != 0 ? n : 1); }

void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    return std::malloc(n != 0 ? n : 1);
}

void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    return std::malloc(n != 0 ? n : 1);
}

void operator delete(void *p) noexcept { std::free(p); }

void operator delete[](void *p) noexcept { std::free(p); }

void operator delete(void *p, std::size_t) noexcept { std::free(p); }

void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }

void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
