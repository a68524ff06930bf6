#include "platform/InstructionForms.h"

bool wideFormAvailable() noexcept
{
#if FERROWIN_WIDE_FORM
    static const bool available = []
    {
        __builtin_cpu_init(); // this may run from a static constructor, before the compiler's own
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();

    return available;
#else
    return false;
#endif
}

bool wide512Available() noexcept
{
#if FERROWIN_WIDE_FORM
    static const bool available = wideFormAvailable() && __builtin_cpu_supports ("avx512f")
                               && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512vbmi2");
    return available;
#else
    return false;
#endif
}

bool instructionFormDetail::wideChosen = false;
bool instructionFormDetail::wide512Chosen = false;

namespace
{
bool choiceMade = false;
} // namespace

bool chooseInstructionForm (InstructionForm form, bool allowAvx512) noexcept
{
    choiceMade = true;
    const bool wide = form == InstructionForm::wide && wideFormAvailable();
    instructionFormDetail::wideChosen = wide;
    instructionFormDetail::wide512Chosen = wide && allowAvx512 && wide512Available();
    return wide == (form == InstructionForm::wide);
}

namespace
{
// A choice made before this one (by another static initialiser of a test or benchmark) stands.
struct ChoiceAtLoad
{
    ChoiceAtLoad() noexcept
    {
        if (! choiceMade)
            chooseInstructionForm (InstructionForm::wide);
    }
};

const ChoiceAtLoad choiceAtLoad;
} // namespace
