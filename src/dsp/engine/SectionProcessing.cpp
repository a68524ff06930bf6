/*
 * Runs a filter section or a whole cascade over samples in place, in the instruction form picked
 * at load. Each function hands a generic lambda to runInChosenForm, whose argument type selects
 * the matching inline runner from the header; the section carries its state from one call to the
 * next.
 */
#include "dsp/engine/SectionProcessing.h"

template <typename T>
void processSection (BiquadSection<T>& section, T* samples, int count) noexcept
{
    // The argument's value is never read: only its type matters, as the runner's Arith parameter.
    runInChosenForm ([&] (auto arithmetic) { runSection<decltype (arithmetic)> (section, samples, count); });
}

template <typename T>
void processSection (FirstOrderSection<T>& section, T* samples, int count) noexcept
{
    runInChosenForm ([&] (auto arithmetic) { runSection<decltype (arithmetic)> (section, samples, count); });
}

template <typename T>
void processSection (StateVariableSection<T>& section, T* samples, int count) noexcept
{
    // With a count of zero or less the runner returns before it touches the section's form or
    // state.
    runInChosenForm ([&] (auto arithmetic) { runSection<decltype (arithmetic)> (section, samples, count); });
}

template <typename T>
void processSection (StateVariableFirstOrder<T>& section, T* samples, int count) noexcept
{
    runInChosenForm ([&] (auto arithmetic) { runSection<decltype (arithmetic)> (section, samples, count); });
}

template <typename T>
void processCascade (BiquadCascade<T>& cascade, T* samples, int count) noexcept
{
    // The form is chosen once around the whole cascade, not per section: three sections mean one
    // choice, then three passes, each over the previous one's output.
    runInChosenForm ([&] (auto arithmetic) { runCascade<decltype (arithmetic)> (cascade, samples, count); });
}

// The bodies above are visible only here, so a further sample type needs its own instantiations or
// its callers fail to link.
template void processSection (BiquadSection<double>&, double*, int) noexcept;
template void processSection (BiquadSection<S_Sample>&, S_Sample*, int) noexcept;
template void processSection (FirstOrderSection<double>&, double*, int) noexcept;
template void processSection (FirstOrderSection<S_Sample>&, S_Sample*, int) noexcept;
template void processSection (StateVariableSection<double>&, double*, int) noexcept;
template void processSection (StateVariableSection<S_Sample>&, S_Sample*, int) noexcept;
template void processSection (StateVariableFirstOrder<double>&, double*, int) noexcept;
template void processSection (StateVariableFirstOrder<S_Sample>&, S_Sample*, int) noexcept;
template void processCascade (BiquadCascade<double>&, double*, int) noexcept;
template void processCascade (BiquadCascade<S_Sample>&, S_Sample*, int) noexcept;
