// What the processor offers beyond the baseline the program is built for,
// asked once at run time. Vector paths compiled for a wider instruction set
// (a target attribute on the function) are taken only where these say so,
// so the program never requires more than the baseline.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define VL_CPU_X86 1

inline bool CpuHasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

inline bool CpuHasPopcnt()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") != 0;
    }();
    return has;
}

inline bool CpuHasSsse3()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}
#else
inline bool CpuHasAvx2() { return false; }
inline bool CpuHasPopcnt() { return false; }
inline bool CpuHasSsse3() { return false; }
#endif
