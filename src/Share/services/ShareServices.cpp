#include "ShareServices.h"

#include "Facebook/PLVFacebook.h"
#include "Flickr/PLVFlickr.h"
#include "Kaixin/PLVKaixin.h"
#include "PLVSharer.h"
#include "QQ/PLVQQ.h"
#include "SinaWeibo/PLVSinaWeibo.h"
#include "163/PLV163.h"
#include "Twitter/PLVTwitter.h"
#include "QZone/PLVQZone.h"
#include "Renren/PLVRenren.h"
#include "Tumblr/PLVTumblr.h"

// One line per service sharer of the fixed list, e.g. `PLVSharerRegistry::add<PLVTumblr>();` with
// its header included above. A service that is not registered has no row and is never posted to.
void registerShareServices()
{
    PLVSharerRegistry::add<PLVQQ>();
    PLVSharerRegistry::add<PLVFacebook>();
    PLVSharerRegistry::add<PLVTumblr>();
    PLVSharerRegistry::add<PLVFlickr>();
    PLVSharerRegistry::add<PLVQZone>();
    PLVSharerRegistry::add<PLVKaixin>();
    PLVSharerRegistry::add<PLVRenren>();
    PLVSharerRegistry::add<PLVSinaWeibo>();
    PLVSharerRegistry::add<PLV163>();
    PLVSharerRegistry::add<PLVTwitter>();
}
