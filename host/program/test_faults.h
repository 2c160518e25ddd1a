// Faults the end-to-end tests ask for, to show that each way a run can break
// ends as a reported failure (status 1), never as a user's stop (3).
#pragma once

// FXHOST_TEST_FAULT=bad_alloc, exception, abort or thread (an exception in
// another thread): that fault, now. Nothing when the variable is not set.
void RaiseTestFault();
