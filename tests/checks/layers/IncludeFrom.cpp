// Compiled with one target's include roots and a header named by -DHEADER:
// it builds only where that target may see the header, so a wrong-way
// include fails here as it would fail in the layer's own code.
#define CORRELOGRAM_STRING(x) #x
#define CORRELOGRAM_HEADER(x) CORRELOGRAM_STRING(x)
#include CORRELOGRAM_HEADER(HEADER)
