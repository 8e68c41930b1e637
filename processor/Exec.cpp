#include "processor/Exec.h"

namespace ravo {

Word Reserved() { return VecReserved; }

} // namespace ravo
