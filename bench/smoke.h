#pragma once

#include <cstdlib>

// With BRINMOOR_BENCH_SMOKE set, a benchmark program runs each of its parts once on a small input,
// to show that it still builds, runs and reports (the test command runs every benchmark so); its
// figures then mean nothing, and no goal is judged.
inline bool bench_smoke()
{
    static const bool smoke = std::getenv("BRINMOOR_BENCH_SMOKE") != nullptr;
    return smoke;
}

// `full`, or `small` in a smoke run.
template <typename T>
T full_or_smoke(T full, T small)
{
    return bench_smoke() ? small : full;
}
