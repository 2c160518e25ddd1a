// Faults the end-to-end tests ask for, to show that each way a run can break
// ends as a reported failure (status 1), never as a user's stop (3).
#pragma once

// The fault kTestFaultVariable names (host/driver/host_variables.h), now;
// nothing when it is not set.
void RaiseTestFault();
