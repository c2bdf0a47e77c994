// The start-up's SSE probe: xorps %xmm0, %xmm0, three bytes (0F 57 C0) that a
// processor without SSE refuses as an illegal instruction. Written as bytes,
// so that a build for a processor without SSE assembles it; xmm0 holds
// nothing across a call in either calling convention. The memory clobber
// tells the optimiser, link-time optimisation included, that the probe may
// read memory: the filter reads SSEPROBING, which its caller sets before.
#include <cstdint>

#include "console/platform.hpp"
#include "console/platform/internal.hpp"

namespace console::platform {

const std::uintptr_t SSE_PROBE_BYTES = 3;

[[gnu::noinline]] void probe_sse() { asm volatile(".byte 0x0F, 0x57, 0xC0" : : : "memory"); }

}  // namespace console::platform
