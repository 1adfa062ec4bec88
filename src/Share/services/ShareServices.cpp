#include "ShareServices.h"

#include "PLVSharer.h"

// One line per service sharer of the fixed list, e.g. `PLVSharerRegistry::add<PLVTumblr>();` with
// its header included above. A service that is not registered has no row and is never posted to.
void registerShareServices() {}
