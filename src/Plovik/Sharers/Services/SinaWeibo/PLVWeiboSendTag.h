#pragma once
// Every second picture post to Sina Weibo gets a "." after its text, so that two posts of the
// same message in a row differ (the service refuses a repeated text). The defaults-store flag
// "PLV_Weibo_Send_Tag" (absent means NO), shared by every sharer object and kept across restarts,
// says whether the next picture post gets it; each picture post flips it, whether or not the "."
// fitted: it is added only to a text of at most 139 characters (PLVCharacters), so the post stays
// within 140.
#include <QString>

namespace PLVWeiboSendTag {

inline constexpr const char* kDefaultsKey = "PLV_Weibo_Send_Tag";
inline constexpr int kMaxLengthForTag = 139;

// The text of the next picture post made of `status`; flips the flag.
QString nextPictureStatus(const QString& status);

} // namespace PLVWeiboSendTag
