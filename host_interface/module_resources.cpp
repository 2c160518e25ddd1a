#include "host_interface/module_resources.h"

int32_t LoadResString(uint32_t id, char* buffer, int32_t size)
{
    // A buffer with no room holds not even the terminator.
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    return LoadStringA(moduleInstance, id, buffer, size);
}
