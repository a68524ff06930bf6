#pragma once

/*  The two forms the engine's hot loops are compiled in, and the one this process runs.

    The portable form runs on every processor the plug-in is built for. Where the build targets
    x86-64 with GCC or Clang, the same loops are compiled a second time for AVX2 with fused
    multiply-adds (the x86-64-v3 level); the engine runs that wide form when the processor has
    both. The two forms round differently (a fused multiply-add rounds once where a product and a
    sum round twice), so the choice is made once, when the library loads, and holds for every
    filter of the process: a signal is never processed partly in one form and partly in the
    other.

    Where AVX-512 runs at full clock, the wide form's loops are compiled once more for it: the
    same arithmetic, bit for bit, with twice the registers and, in the FIR tap loops, twice the
    lanes. The first AVX-512 generations (before the VBMI2 extension) lower the core's clock while
    512-bit arithmetic runs, which would slow everything else on that core: they run the AVX2
    loops.

    Wide code is marked FERROWIN_WIDE_TARGET or FERROWIN_WIDE512_TARGET and reached only after
    wideFormChosen() (and wide512Chosen()) is true. The library is compiled with
    -ffp-contract=off: no form contracts a product and a sum on its own, so each fused
    multiply-add is one the code asks for, the same in the mono and the stereo engine. */

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #define FERROWIN_WIDE_FORM 1
 #define FERROWIN_WIDE_TARGET __attribute__ ((target ("avx2,fma")))
 #define FERROWIN_WIDE512_TARGET __attribute__ ((target ("avx2,fma,avx512f,avx512vl")))
#else
 #define FERROWIN_WIDE_FORM 0
 #define FERROWIN_WIDE_TARGET
 #define FERROWIN_WIDE512_TARGET
#endif

enum class InstructionForm
{
    portable,
    wide
};

/** True where the build has the wide form and this processor can run it. */
bool wideFormAvailable() noexcept;

/** True where, besides, the processor runs AVX-512 at full clock (from the VBMI2 generation on). */
bool wide512Available() noexcept;

namespace instructionFormDetail
{
// Constant-initialised to false, so that anything run during static initialisation, before the
// choice at load, runs the portable form.
extern bool wideChosen, wide512Chosen;
} // namespace instructionFormDetail

/** The form chosen at load: wide where available. */
inline bool wideFormChosen() noexcept
{
    return instructionFormDetail::wideChosen;
}

/** The wide form runs its AVX-512 loops (where available). */
inline bool wide512Chosen() noexcept
{
    return instructionFormDetail::wide512Chosen;
}

inline InstructionForm chosenInstructionForm() noexcept
{
    return wideFormChosen() ? InstructionForm::wide : InstructionForm::portable;
}

/** For tests and benchmarks that compare the forms: runs the process in the given form from now
    on (the wide one only where available, on AVX-512 only where available and allowed; returns
    whether the form was had). Never to be called while audio runs: filters would continue in
    another rounding. */
bool chooseInstructionForm (InstructionForm form, bool allowAvx512 = true) noexcept;
