#pragma once

#include "appcore/envvariable.h"
#include "entities/shift.h"

// Puts a changed state of a shift into a session variable. The variable
// takes a value only when its uuid or updated_at differs from the held one;
// a shift closed in the same second as it was last written would keep the
// open state in the session. Such a value is put in through an empty shift,
// so the session always holds what was stored.
inline void setSessionShift(EnvVariable<Shift> &variable, const Shift &shift)
{
    const Shift held = variable.value();
    if (envEquals(held, shift) && held.toJson() != shift.toJson())
        variable.set(Shift());
    variable.set(shift);
}
