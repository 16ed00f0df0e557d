/* Sample export module described the older way (a kind resource and its
 * PiMI resource): it only counts the calls it gets. */
#include <stdint.h>

#define VL_EXPORT __attribute__((visibility("default")))

VL_EXPORT int32_t vl_export_calls;

VL_EXPORT void ENTRYPOINT1(int16_t selector, void* record, int32_t* data, int16_t* result)
{
    (void)selector;
    (void)record;
    (void)data;
    ++vl_export_calls;
    *result = 0;
}
