// The drawing objects every patch control shares, made once per module load.
#pragma once

// Builds PatchGdiSet from the current system colours and registers the
// exit-time routine that deletes it after the module's detach handler.
void CreatePatchGdiSet();
