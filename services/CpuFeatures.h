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

// 512-bit integer vectors that work on bytes: the byte and word lanes (BW),
// the narrower forms (VL), byte permutes across the register (VBMI) and
// byte expansion (VBMI2). The operating system must keep the wide registers
// (the check asks for that too).
inline bool CpuHasAvx512Bytes()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
               __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512vbmi") != 0 &&
               __builtin_cpu_supports("avx512vbmi2") != 0;
    }();
    return has;
}
#else
inline bool CpuHasAvx2() { return false; }
inline bool CpuHasAvx512Bytes() { return false; }
inline bool CpuHasPopcnt() { return false; }
inline bool CpuHasSsse3() { return false; }
#endif
