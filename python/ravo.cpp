// The extension module: `import ravo` with build/<config>/python or dist-packages on the path.
#include "python/Bindings.h"

PYBIND11_MODULE(ravo, m) { ravo::BindRavoModule(m); }
